// The console's output as a terminal shows it: what the Console writes is
// fed straight into a libvterm screen, so scrolling, the fit rule, line
// ends at the last column, blinking and the final cursor are checked on
// the cells themselves rather than on the control sequences.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "e2e/pty_screen.h"
#include "runtime/console.h"
#include "platform/console_device.h"

namespace ramparo::e2e {
namespace {

/// A terminal on both standard streams whose output lands in `screen`.
class ScreenDevice : public ConsoleDevice {
 public:
  explicit ScreenDevice(Screen& screen) : screen_(screen) {}

  bool StdinIsConsole() const override { return true; }
  bool StdoutIsConsole() const override { return true; }
  int32_t WriteStdout(std::string_view bytes) override {
    screen_.Feed(bytes);
    return 0;
  }
  void WriteStderr(std::string_view) override {}
  bool HasScreen() const override { return true; }
  ScreenSize GetScreenSize() const override {
    return {screen_.columns(), screen_.rows()};
  }
  void WriteScreen(std::string_view bytes) override { screen_.Feed(bytes); }
  void SetEmergencyRestore(std::string_view) override {}
  void WaitForKey() override {}

 private:
  Screen& screen_;
};

class ConsoleScreenTest : public ::testing::Test {
 protected:
  Screen screen_{25, 80};
  ScreenDevice device_{screen_};
  Console console_{device_, ScreenStyle::kAnsi};
};

TEST_F(ConsoleScreenTest, ScrollingOnTheLastTextRowLeavesTheBottomRowAlone) {
  console_.ClearScreen();
  console_.Flush();
  // The tool never prints on row 25, but other programs may have left
  // something there. It is put there behind the Console's back, with the
  // terminal's cursor saved and restored around it, so that the Console's
  // idea of the cursor (home, after its clear) stays true.
  screen_.Feed("\x1b" "7" "\x1b[25;1HROW25" "\x1b" "8");
  ASSERT_EQ(screen_.RowText(25), "ROW25");

  console_.SetColour(11);
  for (int i = 1; i <= 30; ++i)
    console_.PrintText("line " + std::to_string(i), true);
  console_.Flush();

  SCOPED_TRACE(screen_.Dump());
  for (int row = 1; row <= 23; ++row)
    EXPECT_EQ(screen_.RowText(row), "line " + std::to_string(row + 7));
  EXPECT_EQ(screen_.RowText(24), "");
  EXPECT_EQ(screen_.RowText(25), "ROW25");
  EXPECT_EQ(screen_.cursor_row(), 24);
  EXPECT_EQ(screen_.cursor_column(), 1);
  EXPECT_EQ(console_.cursor_row(), 24);
  // The row that scrolled in is blank on black, not on the default colour.
  EXPECT_EQ(screen_.Cell(24, 1).background.pc(), 0)
      << screen_.Cell(24, 1).background.Describe();
}

TEST_F(ConsoleScreenTest, FitRuleOnTheScreen) {
  struct Case {
    std::size_t before;   ///< characters already on row 1
    int text_row;         ///< where "ABCDE" begins
    int text_column;
  };
  // Column 78 leaves room for three: the text goes to the next line.
  // Column 76 leaves room for five: it ends in column 80.
  for (const Case& c : {Case{77, 2, 1}, Case{75, 1, 76}}) {
    SCOPED_TRACE("after " + std::to_string(c.before) + " characters");
    Screen screen(25, 80);
    ScreenDevice device(screen);
    Console console(device, ScreenStyle::kAnsi);
    console.ClearScreen();
    console.PrintText(std::string(c.before, 'a'), false);
    console.PrintText("ABCDE", false);
    console.Flush();
    SCOPED_TRACE(screen.Dump());
    EXPECT_EQ(screen.RowText(1).substr(0, c.before), std::string(c.before, 'a'));
    EXPECT_EQ(screen.RowText(c.text_row).substr(
                  static_cast<std::size_t>(c.text_column - 1)),
              "ABCDE");
    if (c.text_row == 1) {
      // After the last column the cursor shows on it; the next character
      // begins the next line.
      EXPECT_EQ(screen.cursor_column(), 80);
      console.PrintText("Z", false);
      console.Flush();
      EXPECT_EQ(screen.RowText(2), "Z");
    } else {
      EXPECT_EQ(screen.RowText(1).size(), c.before);
    }
  }
}

TEST_F(ConsoleScreenTest, LongTextsRunOnAtColumnOneAndElsewhereStartANewLine) {
  console_.ClearScreen();
  console_.PrintText(std::string(300, 'x'), true);
  console_.PrintText("x", false);
  // 256 characters or more: a new line, whatever room is left.
  console_.PrintText(std::string(256, 'y'), false);
  console_.Flush();
  SCOPED_TRACE(screen_.Dump());
  for (int row = 1; row <= 3; ++row)
    EXPECT_EQ(screen_.RowText(row), std::string(80, 'x'));
  EXPECT_EQ(screen_.RowText(4), std::string(60, 'x'));
  EXPECT_EQ(screen_.RowText(5), "x");
  for (int row = 6; row <= 8; ++row)
    EXPECT_EQ(screen_.RowText(row), std::string(80, 'y'));
  EXPECT_EQ(screen_.RowText(9), std::string(16, 'y'));
}

TEST_F(ConsoleScreenTest, LineOfExactlyTheWidthMovesDownOneRowOnly) {
  console_.ClearScreen();
  console_.PrintText(std::string(80, 'x'), false);
  console_.Flush();
  EXPECT_EQ(screen_.cursor_row(), 1);
  EXPECT_EQ(screen_.cursor_column(), 80);
  console_.PrintText("", true);
  console_.PrintText("next", false);
  console_.Flush();
  SCOPED_TRACE(screen_.Dump());
  EXPECT_EQ(screen_.RowText(1), std::string(80, 'x'));
  EXPECT_EQ(screen_.RowText(2), "next");
  EXPECT_EQ(screen_.cursor_row(), 2);
  EXPECT_EQ(screen_.cursor_column(), 5);
}

TEST_F(ConsoleScreenTest, ColourTwentyEightBlinksWhereTwelveDoesNot) {
  console_.ClearScreen();
  console_.SetColour(28);
  console_.PrintText("A", false);
  console_.SetColour(12);
  console_.PrintText("B", false);
  console_.Flush();
  const ScreenCell blinking = screen_.Cell(1, 1);
  const ScreenCell steady = screen_.Cell(1, 2);
  EXPECT_EQ(blinking.character, U'A');
  EXPECT_EQ(blinking.foreground.pc(), 12) << blinking.foreground.Describe();
  EXPECT_EQ(blinking.background.pc(), 0) << blinking.background.Describe();
  EXPECT_TRUE(blinking.blink);
  EXPECT_EQ(steady.character, U'B');
  EXPECT_EQ(steady.foreground.pc(), 12) << steady.foreground.Describe();
  EXPECT_EQ(steady.background.pc(), 0) << steady.background.Describe();
  EXPECT_FALSE(steady.blink);
}

TEST_F(ConsoleScreenTest, RestoreLeavesTheCursorAfterTheLastLine) {
  console_.ClearScreen();
  console_.SetColour(10);
  console_.PrintText("one", true);
  console_.PrintText("Done! ", true);
  console_.Restore();
  EXPECT_EQ(screen_.cursor_row(), 3);
  EXPECT_EQ(screen_.cursor_column(), 1);

  // What comes next has the terminal's own colours...
  screen_.Feed("PROMPT");
  const ScreenCell cell = screen_.Cell(3, 1);
  EXPECT_TRUE(cell.foreground.is_default()) << cell.foreground.Describe();
  EXPECT_TRUE(cell.background.is_default()) << cell.background.Describe();
  EXPECT_FALSE(cell.blink);
  // ...and the whole screen scrolls again: a line feed on row 24 reaches
  // row 25.
  screen_.Feed("\x1b[24;1H\n");
  EXPECT_EQ(screen_.cursor_row(), 25);
}

}  // namespace
}  // namespace ramparo::e2e
