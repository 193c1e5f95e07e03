#include "tool/command_line.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"
#include "tool/startup_screen.h"

namespace ramparo {
namespace {

struct LimitCase {
  std::vector<std::string> arguments;
  std::string limit_text;
};

TEST(CommandLineTest, LimitTextFromArguments) {
  const LimitCase cases[] = {
      {{}, ""},
      {{"/F"}, ""},
      {{"/F", "50"}, ""},           // a blank at position 3
      {{"  /f250"}, "250"},         // leading blanks go first
      {{"/F123456"}, "1234"},
      {{"/F12", "34"}, "12"},
      {{"/F12 "}, "12"},
      {{"500"}, "0"},               // the first two characters are skipped
      {{"/FABC"}, "ABC"},
      {{"/fabc"}, "ABC"},           // upper-cased before the scan
      {{"--250"}, "250"},
      {{"/F1\t2"}, "1\t2"},         // a tab is an ordinary character
      {{std::string("/F12\r34")}, "12"},   // cut at CR
      {{std::string("/F12\0" "34", 6)}, "12"},  // cut at NUL
      {{"/F", "", "5"}, ""},
      {{"ab", "cd"}, ""},
      {{"xyz"}, "Z"},
  };
  for (const LimitCase& c : cases) {
    std::string shown;
    for (const auto& a : c.arguments) shown += "[" + a + "]";
    EXPECT_EQ(ExtractLimitText(ReadCommandText(c.arguments)), c.limit_text)
        << shown;
  }
}

TEST(CommandLineTest, CommandTextKeepsTrailingBlanksAndOtherCharacters) {
  EXPECT_EQ(ReadCommandText({"  a", "b\xe9 "}), "A B\xe9 ");
  EXPECT_EQ(ReadCommandText({"  ", " "}), "");
}

TEST(CommandLineTest, StartupScreenLinesAndColours) {
  FakeConsoleDevice device;
  device.stdout_console = false;  // texts as plain bytes
  device.has_screen = false;
  Console console(device, ScreenStyle::kNone);
  ShowStartupScreen(console);
  EXPECT_EQ(console.attribute(), 12);
  console.Flush();
  const std::string& out = device.stdout_bytes;
  const std::string first =
      "Ramparo v1.00 - A TW2002 Port Fighters Generator.\r\n";
  ASSERT_EQ(out.compare(0, first.size(), first), 0) << out;
  const std::size_t second_end = out.find("\r\n", first.size());
  const std::string second = out.substr(first.size(), second_end - first.size());
  EXPECT_NE(second.find(" | "), std::string::npos);
  EXPECT_LE(second.size(), 80u);
  EXPECT_EQ(out.substr(second_end + 2),
            "If you find this program useful, please make a donation to the "
            "author.\r\n\r\n");
}

}  // namespace
}  // namespace ramparo
