#include "runtime/console.h"

#include <gtest/gtest.h>

#include "runtime/run_time_error.h"
#include "support/fake_platform.h"

namespace ramparo {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  Console MakeConsole(ScreenStyle style = ScreenStyle::kAnsi) {
    return Console(device_, style);
  }
  FakeConsoleDevice device_;
};

TEST_F(ConsoleTest, SetColourAttributesAndErrors) {
  Console console = MakeConsole();
  console.SetColour(28);
  EXPECT_EQ(console.attribute(), 0x8C);  // blinking light red on black
  console.SetColour(12);
  EXPECT_EQ(console.attribute(), 0x0C);
  console.SetColour(std::nullopt, 9);  // background 9 shows as 1
  EXPECT_EQ(console.attribute(), 0x1C);

  struct Bad {
    std::optional<int> fg, bg, border;
  };
  for (const Bad& b : {Bad{32, {}, {}}, Bad{-1, {}, {}}, Bad{1, 16, {}},
                       Bad{1, {}, 16}, Bad{{}, {}, {}}}) {
    try {
      console.SetColour(b.fg, b.bg, b.border);
      ADD_FAILURE() << "accepted";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.error_number(), 0x1000 + kIllegalFunctionCall);
    }
  }
  EXPECT_EQ(console.attribute(), 0x1C);  // a refused call changes nothing
}

TEST_F(ConsoleTest, ColoursAsControlSequences) {
  struct Case {
    ScreenStyle style;
    int foreground;
    std::string expected;
  };
  const Case cases[] = {
      {ScreenStyle::kAnsi, 28, "\x1b[0;5;91;40mX"},
      {ScreenStyle::kAnsi, 3, "\x1b[0;36;40mX"},
      {ScreenStyle::kAnsi, 8, "\x1b[0;90;40mX"},
      {ScreenStyle::kAnsi, 6, "\x1b[0;33;40mX"},
      {ScreenStyle::kTrueColour, 6,
       "\x1b[0;38;2;170;85;0;48;2;0;0;0mX"},
      {ScreenStyle::kMonochrome, 28, "\x1b[0;5mX"},
      {ScreenStyle::kMonochrome, 12, "\x1b[0mX"},
      {ScreenStyle::kPlain, 12, "X"},
  };
  for (const Case& c : cases) {
    FakeConsoleDevice device;
    Console console(device, c.style);
    console.SetColour(c.foreground);
    console.PrintText("X", false);
    console.Flush();
    EXPECT_EQ(device.screen_bytes, c.expected) << c.foreground;
  }
}

TEST_F(ConsoleTest, PlainAndMonochromeScreensCarryNoColour) {
  struct Case {
    ScreenStyle style;
    std::string expected;
  };
  const Case cases[] = {
      // Text and line ends only, and nothing to put back.
      {ScreenStyle::kPlain, "a\r\n"},
      // The scroll region, the clear, blink off and the restore; no colour.
      {ScreenStyle::kMonochrome,
       "\x1b[0m\x1b[1;24r\x1b[H\x1b[2J\x1b[0ma\r\n"
       "\x1b[0m\x1b" "7\x1b[r\x1b" "8\x1b[?25h"},
  };
  for (const Case& c : cases) {
    FakeConsoleDevice device;
    Console console(device, c.style);
    console.ClearScreen();
    console.SetColour(12);
    console.PrintText("a", true);
    console.Restore();
    EXPECT_EQ(device.screen_bytes, c.expected);
  }
}

TEST_F(ConsoleTest, RedirectedTextsArePlainBytesWithCrLf) {
  device_.stdout_console = false;
  Console console = MakeConsole();
  console.ClearScreen();  // still clears the terminal
  console.SetColour(11);
  console.PrintInteger(57, false);
  console.PrintText(" Fighters Defending Port ", false);
  console.PrintInteger(12, true);
  console.PrintText("a\nb", true);
  console.Flush();
  EXPECT_EQ(device_.stdout_bytes,
            " 57  Fighters Defending Port  12 \r\na\r\nb\r\n");
  EXPECT_NE(device_.screen_bytes.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(device_.screen_bytes.find("Fighters"), std::string::npos);

  // The fit rule counts the columns written to standard output.
  console.PrintText(std::string(78, 'a'), false);
  console.PrintText("bbb", false);
  console.Flush();
  EXPECT_EQ(console.stdout_column(), 4);
}

TEST_F(ConsoleTest, ALineBreakAnywhereInALongTextIsOne) {
  // Both sides of each eight bytes the console looks through at once, and
  // the bytes after the last eight.
  device_.stdout_console = false;
  for (const std::size_t at : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 20u}) {
    std::string text(21, 'x');
    text[at] = '\n';
    device_.stdout_bytes.clear();
    Console console = MakeConsole();
    console.PrintText(text, false);
    console.Flush();
    EXPECT_EQ(device_.stdout_bytes,
              std::string(at, 'x') + "\r\n" + std::string(20 - at, 'x'))
        << "break at " << at;
  }
}

TEST_F(ConsoleTest, RedirectedColumnBeyondTheWidthStillBreaksTheLine) {
  // Standard output has no line end of its own: after a text longer than
  // the screen is wide the column stands beyond it, and the next text
  // still needs a line of its own.
  device_.stdout_console = false;
  device_.size = {20, 25};
  Console console = MakeConsole();
  console.PrintText("Help: ramparo --help and more ", false);
  console.PrintText("|", false);
  console.Flush();
  EXPECT_EQ(device_.stdout_bytes, "Help: ramparo --help and more \r\n|");
}

TEST_F(ConsoleTest, ControlsShowAsBlanksButUtf8AsItIs) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"Esc", "a\x1b[2Jb", "a [2Jb"},
      {"Del", "a\x7f" "b", "a b"},
      {"C1ByteAlone", "a\x9b" "2Jb", "a 2Jb"},
      {"C1InUtf8", "a\xc2\x9b" "2Jb", "a  2Jb"},
      // Their last bytes are 0xA9 and 0xAD: characters, not controls.
      {"Utf8", "caf\xc3\xa9 \xe4\xb8\xad", "caf\xc3\xa9 \xe4\xb8\xad"},
      // 0x80 to 0x9F continue the characters U+0400 and U+4E00.
      {"Utf8ContinuedByC1Bytes", "\xd0\x80\xe4\xb8\x80",
       "\xd0\x80\xe4\xb8\x80"},
      {"InvalidUtf8AboveC1", "a\xe9\xff", "a\xe9\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsoleDevice device;
    Console console(device, ScreenStyle::kPlain);
    console.PrintText(c.text, false);
    console.Flush();
    EXPECT_EQ(device.screen_bytes, c.shown);
    // Redirected, the text is the bytes it was.
    device.stdout_console = false;
    Console redirected(device, ScreenStyle::kPlain);
    redirected.PrintText(c.text, false);
    redirected.Flush();
    EXPECT_EQ(device.stdout_bytes, c.text);
  }
}

TEST_F(ConsoleTest, AWholeScreenGoesOutInOneWrite) {
  Console console = MakeConsole();
  console.ClearScreen();
  for (int i = 0; i < 10; ++i) {
    console.SetColour(i);
    console.PrintText("text", true);
  }
  EXPECT_EQ(device_.screen_writes, 0);
  console.Restore();
  EXPECT_EQ(device_.screen_writes, 1);
}

TEST_F(ConsoleTest, RestorePutsTheTerminalBackOnlyIfTouched) {
  {
    Console console = MakeConsole();
    console.Restore();
    EXPECT_EQ(device_.screen_bytes, "");
  }
  Console console = MakeConsole();
  console.ClearScreen();
  EXPECT_FALSE(device_.emergency_restore.empty());
  console.Restore();
  const std::string& out = device_.screen_bytes;
  EXPECT_TRUE(out.ends_with("\x1b[0m\x1b" "7\x1b[r\x1b" "8\x1b[?25h")) << out;
  EXPECT_TRUE(device_.emergency_restore.empty());
}

TEST_F(ConsoleTest, NoScreenDropsScreenOperations) {
  device_.has_screen = false;
  device_.stdout_console = false;
  Console console = MakeConsole(ScreenStyle::kNone);
  console.ClearScreen();
  console.PrintText("x", true);
  console.Restore();
  EXPECT_EQ(device_.screen_bytes, "");
  EXPECT_EQ(device_.stdout_bytes, "x\r\n");
}

TEST(ScreenStyleTest, FromEnvironment) {
  EXPECT_EQ(ChooseScreenStyle(false, true, "xterm", nullptr, nullptr),
            ScreenStyle::kNone);
  EXPECT_EQ(ChooseScreenStyle(true, true, "dumb", "1", "truecolor"),
            ScreenStyle::kPlain);
  EXPECT_EQ(ChooseScreenStyle(true, true, "xterm", "1", "truecolor"),
            ScreenStyle::kMonochrome);
  EXPECT_EQ(ChooseScreenStyle(true, true, "xterm", "", nullptr), ScreenStyle::kAnsi);
  EXPECT_EQ(ChooseScreenStyle(true, true, nullptr, nullptr, "24bit"),
            ScreenStyle::kTrueColour);
  // A console without VT support gets text only, whatever TERM says.
  EXPECT_EQ(ChooseScreenStyle(true, false, "xterm", nullptr, "truecolor"),
            ScreenStyle::kPlain);
}

}  // namespace
}  // namespace ramparo
