#include "tool/options.h"

#include <gtest/gtest.h>

#include <ostream>

namespace ramparo {
namespace {

using std::chrono::milliseconds;

/// A command line and how it is read.
struct OptionsCase {
  const char* name;
  std::vector<std::string> arguments;
  /// The mistake reported, or "" when there is none.
  std::string mistake;
  RunOptions expected;
};

void PrintTo(const OptionsCase& c, std::ostream* out) { *out << c.name; }

RunOptions Tail(std::vector<std::string> tail) {
  RunOptions options;
  options.tail = std::move(tail);
  return options;
}

RunOptions With(void (*change)(RunOptions&), std::vector<std::string> tail) {
  RunOptions options = Tail(std::move(tail));
  change(options);
  return options;
}

const OptionsCase kCases[] = {
    // What the classic command line was, it stays.
    {"Classic", {"/F250"}, "", Tail({"/F250"})},
    {"DashDashDigits", {"--250"}, "", Tail({"--250"})},
    {"DashF", {"-F250"}, "", Tail({"-F250"})},
    {"DashCAndDigits", {"-C250"}, "", Tail({"-C250"})},
    {"AnyPrefix", {"xx250"}, "", Tail({"xx250"})},
    {"LoneDashDash", {"--"}, "", Tail({"--"})},
    {"OptionAfterTheTail", {"/F250", "--json"}, "", Tail({"/F250", "--json"})},
    {"NoArguments", {}, "", Tail({})},
    // Options first.
    {"DryRun",
     {"--dry-run", "/F250"},
     "",
     With([](RunOptions& o) { o.dry_run = true; }, {"/F250"})},
    {"DirectoryAndDryRun",
     {"-C", "/srv/tw/a", "--dry-run", "/F250"},
     "",
     With(
         [](RunOptions& o) {
           o.directory = "/srv/tw/a";
           o.dry_run = true;
         },
         {"/F250"})},
    {"DirectoryWithEquals",
     {"--directory=/srv/tw", "/F9"},
     "",
     With([](RunOptions& o) { o.directory = "/srv/tw"; }, {"/F9"})},
    {"DirectoryAsNextArgument",
     {"--directory", "/srv/tw", "/F9"},
     "",
     With([](RunOptions& o) { o.directory = "/srv/tw"; }, {"/F9"})},
    {"SurveyAndJson",
     {"--survey", "--json"},
     "",
     With(
         [](RunOptions& o) {
           o.survey = true;
           o.json = true;
         },
         {})},
    {"WaitSeconds",
     {"--wait=12", "/F5"},
     "",
     With([](RunOptions& o) { o.wait = milliseconds(12000); }, {"/F5"})},
    {"WaitFraction",
     {"--wait", "0.25", "/F5"},
     "",
     With([](RunOptions& o) { o.wait = milliseconds(250); }, {"/F5"})},
    {"NoWait",
     {"--wait=0", "/F5"},
     "",
     With([](RunOptions& o) { o.wait = milliseconds(0); }, {"/F5"})},
    {"DashDashEndsTheOptions",
     {"--json", "--", "--dry-run"},
     "",
     With([](RunOptions& o) { o.json = true; }, {"--dry-run"})},
    {"HelpAmongOptions",
     {"--json", "--help", "/F5"},
     "",
     With(
         [](RunOptions& o) {
           o.json = true;
           o.help = true;
         },
         {"/F5"})},
    {"HelpBeforeATail",
     {"--help", "x"},
     "",
     With([](RunOptions& o) { o.help = true; }, {"x"})},
    {"Version",
     {"--version"},
     "",
     With([](RunOptions& o) { o.version = true; }, {})},
    // The help forms of DOS and Windows, alone.
    {"SlashQuestion",
     {"/?"},
     "",
     With([](RunOptions& o) { o.help = true; }, {})},
    {"DashH", {"-H"}, "", With([](RunOptions& o) { o.help = true; }, {})},
    {"SlashHelp",
     {"/Help"},
     "",
     With([](RunOptions& o) { o.help = true; }, {})},
    {"DashHelp", {"-help"}, "", With([](RunOptions& o) { o.help = true; }, {})},
    {"HelpFormWithMore", {"-help", "x"}, "", Tail({"-help", "x"})},
    // Mistakes.
    {"UpperCaseHelp", {"--HELP"}, "unknown option '--HELP'", {}},
    {"Misspelt", {"--dry-rn", "/F250"}, "unknown option '--dry-rn'", {}},
    {"MisspeltWithValue", {"--wiat=5"}, "unknown option '--wiat=5'", {}},
    {"DirectoryWithoutValue", {"-C"}, "option '-C' needs a value", {}},
    {"EmptyDirectory",
     {"--directory="},
     "option '--directory' needs a directory",
     {}},
    {"WaitWithoutValue", {"--wait"}, "option '--wait' needs a value", {}},
    {"WaitNotANumber",
     {"--wait=soon", "/F5"},
     "bad value 'soon' for option '--wait' (seconds, from 0 to 86400)",
     {}},
    {"WaitNegative",
     {"--wait=-1"},
     "bad value '-1' for option '--wait' (seconds, from 0 to 86400)",
     {}},
    {"WaitBeyondADay",
     {"--wait=86401"},
     "bad value '86401' for option '--wait' (seconds, from 0 to 86400)",
     {}},
    {"WaitTooFine",
     {"--wait=0.0001"},
     "bad value '0.0001' for option '--wait' (seconds, from 0 to 86400)",
     {}},
    {"FlagWithValue", {"--json=yes"}, "option '--json' takes no value", {}},
};

class OptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(OptionsTest, ReadsTheCommandLine) {
  const OptionsCase& c = GetParam();
  RunOptions options;
  const std::optional<std::string> mistake =
      ParseOptions(c.arguments, &options);
  EXPECT_EQ(mistake.value_or(""), c.mistake);
  if (!c.mistake.empty()) return;
  EXPECT_EQ(options.help, c.expected.help);
  EXPECT_EQ(options.version, c.expected.version);
  EXPECT_EQ(options.dry_run, c.expected.dry_run);
  EXPECT_EQ(options.survey, c.expected.survey);
  EXPECT_EQ(options.json, c.expected.json);
  EXPECT_EQ(options.directory, c.expected.directory);
  EXPECT_EQ(options.wait, c.expected.wait);
  EXPECT_EQ(options.tail, c.expected.tail);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionsTest, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<OptionsCase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace ramparo
