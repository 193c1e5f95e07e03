#include "tool/cli/command_line.h"

#include <gtest/gtest.h>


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

}  // namespace
}  // namespace ramparo
