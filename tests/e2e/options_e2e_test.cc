// The options a sysop may type, run on the real binary against a real
// twdata.dat: what each does to the file, what it prints and how it ends.
// The classic command lines keep their meaning; a mistyped option touches
// nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/expected_output.h"
#include "e2e/json_value.h"
#include "e2e/run_process.h"
#include "universe.h"

namespace ramparo::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr char kMidnight[] = "2026-12-22 00:00:00.005";
constexpr char kNoFile[] =
    "twdata.dat was not found here; nothing was changed.";
constexpr char kDryRunEnd[] = "\r\nNothing was written (dry run).\r\n";

/// At midnight the draws are 764 (defended), 358 (no port), then 106,
/// which qualifies; at /F250 it gets 214 fighters. The survey's numbers:
/// four ports, two a run can pick (106 and 300), one whose fighters are
/// tied to it (200).
universe::Bytes KnownUniverse() {
  universe::Bytes data = universe::MakeBareUniverse(42);
  universe::SetSector(data, 764, 500, 17);
  universe::SetSector(data, 106, 31617, 0);
  universe::SetSector(data, 300, 7, 0);
  universe::SetSector(data, 200, 5, 9);
  universe::SetField(data, 200, kFighterOwnerOffset, OwnerForPort(5));
  universe::SetField(data, 200, kFighterModeOffset, 1);
  return data;
}

universe::Bytes Placed(universe::Bytes data) {
  universe::SetField(data, 106, kFighterCountOffset, 214);
  universe::SetField(data, 106, kFighterOwnerOffset, OwnerForPort(31617));
  universe::SetField(data, 106, kFighterModeOffset, 1);
  return data;
}

enum class FileAfter { kUnchanged, kPlaced, kAbsent };

struct OptionRun {
  const char* name;
  /// "{game}" stands for the directory that holds twdata.dat; the run
  /// starts elsewhere when an argument names it.
  std::vector<std::string> arguments;
  int status;
  FileAfter file;
  /// What standard output must hold (a part of it), and standard error.
  std::string stdout_part;
  std::string stderr_text;
  bool no_file = false;  ///< start without twdata.dat
};

void PrintTo(const OptionRun& run, std::ostream* out) { *out << run.name; }

const std::string kTryHelp = "Try 'ramparo --help'.\n";

const OptionRun kOptionRuns[] = {
    // The classic command lines.
    {"Classic", {"/F250"}, 0, FileAfter::kPlaced, "Done! \r\n", ""},
    {"DashDashDigitsIsALimit", {"--250"}, 0, FileAfter::kPlaced, "Done! ", ""},
    {"DashCAndDigitsIsALimit", {"-C250"}, 0, FileAfter::kPlaced, "Done! ", ""},
    {"AnyPrefix", {"xx250"}, 0, FileAfter::kPlaced, "Done! ", ""},
    {"LoneDashDashIsNoLimit",
     {"--", "/F250"},
     2,
     FileAfter::kUnchanged,
     "Invalid command line parameters!",
     ""},
    // Each option.
    {"DryRun",
     {"--dry-run", "/F250"},
     0,
     FileAfter::kUnchanged,
     kDryRunEnd,
     ""},
    {"DryRunWithoutTheFile",
     {"--dry-run", "/F250"},
     1,
     FileAfter::kAbsent,
     kNoFile,
     "",
     true},
    {"Directory",
     {"-C", "{game}", "/F250"},
     0,
     FileAfter::kPlaced,
     "Done! ",
     ""},
    {"DirectoryWithEquals",
     {"--directory={game}", "/F250"},
     0,
     FileAfter::kPlaced,
     "Done! ",
     ""},
    {"DirectoryAndDryRun",
     {"-C", "{game}", "--dry-run", "/F250"},
     0,
     FileAfter::kUnchanged,
     kDryRunEnd,
     ""},
    {"DirectoryThatIsNotThere",
     {"-C", "{game}/none", "/F250"},
     76,
     FileAfter::kUnchanged,
     "Path not found in module RAMPARO",
     ""},
    {"Survey",
     {"--survey"},
     0,
     FileAfter::kUnchanged,
     "Sectors with a port: 4\nOf those, with no fighters (a run can pick "
     "them): 2\nOf those, with fighters tied to their own port: 1\n",
     ""},
    {"SurveyWithoutTheFile",
     {"--survey"},
     1,
     FileAfter::kAbsent,
     kNoFile,
     "",
     true},
    {"WaitAndDashDash",
     {"--wait=1", "--", "/F250"},
     0,
     FileAfter::kPlaced,
     "Done! ",
     ""},
    {"NoWait", {"--wait=0", "/F250"}, 0, FileAfter::kPlaced, "Done! ", ""},
    {"Help", {"--help"}, 0, FileAfter::kUnchanged, "Usage: ramparo", ""},
    {"HelpBeforeALimit",
     {"--help", "x"},
     0,
     FileAfter::kUnchanged,
     "Usage: ramparo",
     ""},
    {"HelpAmongOptions",
     {"--dry-run", "--help", "/F250"},
     0,
     FileAfter::kUnchanged,
     "Usage: ramparo",
     ""},
    {"Version", {"--version"}, 0, FileAfter::kUnchanged, "ramparo ", ""},
    {"SlashQuestion", {"/?"}, 0, FileAfter::kUnchanged, "Usage: ramparo", ""},
    {"DashHelp", {"-help"}, 0, FileAfter::kUnchanged, "Usage: ramparo", ""},
    {"SlashHelpInCapitals",
     {"/HELP"},
     0,
     FileAfter::kUnchanged,
     "Usage: ramparo",
     ""},
    {"DashH", {"-h"}, 0, FileAfter::kUnchanged, "Usage: ramparo", ""},
    // Mistakes touch nothing.
    {"UpperCaseHelp",
     {"--HELP"},
     2,
     FileAfter::kUnchanged,
     "",
     "ramparo: unknown option '--HELP'\n" + kTryHelp},
    {"MisspeltDryRun",
     {"--dry-rn", "/F250"},
     2,
     FileAfter::kUnchanged,
     "",
     "ramparo: unknown option '--dry-rn'\n" + kTryHelp},
    {"MisspeltWithoutTheFile",
     {"--dryrun", "/F250"},
     2,
     FileAfter::kAbsent,
     "",
     "ramparo: unknown option '--dryrun'\n" + kTryHelp,
     true},
    {"BadWait",
     {"--wait=soon", "/F250"},
     2,
     FileAfter::kUnchanged,
     "",
     "ramparo: bad value 'soon' for option '--wait' (seconds, from 0 to "
     "86400)\n" +
         kTryHelp},
    {"DirectoryWithoutValue",
     {"-C"},
     2,
     FileAfter::kUnchanged,
     "",
     "ramparo: option '-C' needs a value\n" + kTryHelp},
    {"FlagWithValue",
     {"--dry-run=1", "/F250"},
     2,
     FileAfter::kUnchanged,
     "",
     "ramparo: option '--dry-run' takes no value\n" + kTryHelp},
};

class OptionsE2eTest : public E2eTest,
                       public ::testing::WithParamInterface<OptionRun> {
 protected:
  fs::path DataPath() const { return scratch_.path() / "twdata.dat"; }

  /// The run, frozen at midnight, with output redirected; from `elsewhere_`
  /// when an argument names the game's directory.
  ProcessResult Run(const std::vector<std::string>& arguments) {
    std::vector<std::string> expanded;
    bool named = false;
    for (std::string argument : arguments) {
      const std::size_t at = argument.find("{game}");
      if (at != std::string::npos) {
        argument.replace(at, 6, scratch_.path().string());
        named = true;
      }
      expanded.push_back(argument);
    }
    Command command = RamparoAtFrozenTime(expanded, kMidnight);
    if (named) command.working_directory = elsewhere_.path();
    return RunRedirected(command, output_.path());
  }

  ScratchDirectory elsewhere_;
  ScratchDirectory output_;
};

TEST_P(OptionsE2eTest, DoesWhatItSaysAndNoMore) {
  const OptionRun& run = GetParam();
  const universe::Bytes before = KnownUniverse();
  if (!run.no_file) {
    ASSERT_TRUE(universe::WriteFile(DataPath(), before));
  }
  const ProcessResult result = Run(run.arguments);

  EXPECT_EQ(result.status, ExitStatus::Exited(run.status));
  EXPECT_THAT(result.stdout_bytes, HasSubstr(run.stdout_part));
  EXPECT_EQ(result.stderr_bytes, run.stderr_text);
  switch (run.file) {
    case FileAfter::kUnchanged:
      EXPECT_TRUE(universe::ReadFile(DataPath()) == before)
          << "twdata.dat changed";
      break;
    case FileAfter::kPlaced:
      EXPECT_TRUE(universe::ReadFile(DataPath()) == Placed(before))
          << "twdata.dat is not the placement of 214 fighters on 106";
      break;
    case FileAfter::kAbsent:
      EXPECT_THAT(scratch_.Entries(), IsEmpty());
      break;
  }
  // Nothing lands where the run was started from.
  EXPECT_THAT(elsewhere_.Entries(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionsE2eTest, ::testing::ValuesIn(kOptionRuns),
    [](const ::testing::TestParamInfo<OptionRun>& param_info) {
      return std::string(param_info.param.name);
    });

class DryRunE2eTest : public OptionsE2eTest {};

TEST_F(DryRunE2eTest, PrintsWhatTheRealRunPrintsButTheLastLine) {
  const universe::Bytes before = KnownUniverse();
  ASSERT_TRUE(universe::WriteFile(DataPath(), before));
  const ProcessResult dry = Run({"--dry-run", "/F250"});
  const ProcessResult real = Run({"/F250"});
  const std::string done_end = "\r\nDone! \r\n";
  ASSERT_THAT(real.stdout_bytes, EndsWith(done_end));
  ASSERT_THAT(dry.stdout_bytes, EndsWith(kDryRunEnd));
  EXPECT_EQ(dry.stdout_bytes.substr(
                0, dry.stdout_bytes.size() - std::string(kDryRunEnd).size()),
            real.stdout_bytes.substr(
                0, real.stdout_bytes.size() - done_end.size()));
  EXPECT_THAT(real.stdout_bytes,
              HasSubstr(" 214  Fighters Defending Port  31617 \r\n"));
}

/// A run with --json: standard output is exactly one JSON object.
class JsonE2eTest : public OptionsE2eTest {
 protected:
  JsonValue RunJson(const std::vector<std::string>& arguments, int status) {
    const ProcessResult result = Run(arguments);
    EXPECT_EQ(result.status, ExitStatus::Exited(status));
    EXPECT_EQ(result.stderr_bytes, "");
    EXPECT_THAT(result.stdout_bytes, EndsWith("}\n"));
    const std::optional<JsonValue> json = ParseJson(result.stdout_bytes);
    EXPECT_TRUE(json) << "not one JSON object: " << result.stdout_bytes;
    return json.value_or(JsonValue{});
  }
};

TEST_F(JsonE2eTest, RunDryRunAndSurvey) {
  const universe::Bytes before = KnownUniverse();
  ASSERT_TRUE(universe::WriteFile(DataPath(), before));

  const JsonValue dry = RunJson({"--json", "--dry-run", "/F250"}, 0);
  EXPECT_EQ(dry["result"].text, "dry-run");
  EXPECT_TRUE(universe::ReadFile(DataPath()) == before);

  const JsonValue done = RunJson({"--json", "/F250"}, 0);
  EXPECT_THAT(done.keys, ::testing::ElementsAre("result", "sector", "port",
                                                "fighters", "owner", "before"));
  EXPECT_EQ(done["result"].text, "done");
  EXPECT_EQ(done["sector"].number, 106);
  EXPECT_EQ(done["port"].number, 31617);
  EXPECT_EQ(done["fighters"].number, 214);
  EXPECT_EQ(done["owner"].number, -32768);
  EXPECT_EQ(done["before"]["fighters"].number, 0);
  EXPECT_EQ(done["before"]["owner"].number, 0);
  EXPECT_EQ(done["before"]["mode"].number, 0);
  EXPECT_EQ(done["sector"].number, dry["sector"].number);
  EXPECT_EQ(done["fighters"].number, dry["fighters"].number);
  EXPECT_TRUE(universe::ReadFile(DataPath()) == Placed(before));

  const JsonValue survey = RunJson({"--survey", "--json"}, 0);
  EXPECT_EQ(survey["result"].text, "survey");
  EXPECT_EQ(survey["ports"].number, 4);
  EXPECT_EQ(survey["qualifying"].number, 1);  // 106 is defended now
  EXPECT_EQ(survey["tied_to_port"].number, 2);
  EXPECT_TRUE(survey["file_found"].boolean);
}

TEST_F(JsonE2eTest, FailuresAndEmptyHandsAreObjectsToo) {
  const universe::Bytes before = KnownUniverse();
  ASSERT_TRUE(universe::WriteFile(DataPath(), before));

  // Past the sector line: what was known is there, and the error.
  const JsonValue overflow = RunJson({"--json", "/F9E9"}, 6);
  EXPECT_EQ(overflow["result"].text, "error");
  EXPECT_EQ(overflow["sector"].number, 106);
  EXPECT_FALSE(overflow.Has("fighters"));
  EXPECT_EQ(overflow["error"]["number"].number, 6);
  EXPECT_EQ(overflow["error"]["message"].text, "Overflow");
  EXPECT_EQ(overflow["error"]["address"].text, "0013:0001");

  const JsonValue nowhere = RunJson(
      {"--json", "-C", (scratch_.path() / "none").string(), "/F250"}, 76);
  EXPECT_EQ(nowhere["error"]["message"].text, "Path not found");
  EXPECT_FALSE(nowhere.Has("sector"));

  const JsonValue invalid = RunJson({"--json"}, 2);
  EXPECT_EQ(invalid["result"].text, "invalid-command-line");

  ASSERT_TRUE(universe::WriteFile(DataPath(), universe::MakeBareUniverse(3)));
  const JsonValue none = RunJson({"--json", "/F250"}, 1);
  EXPECT_EQ(none["result"].text, "no-sector");
  EXPECT_TRUE(none["file_found"].boolean);

  fs::remove(DataPath());
  const JsonValue missing = RunJson({"--json", "/F250"}, 1);
  EXPECT_EQ(missing["result"].text, "no-sector");
  EXPECT_FALSE(missing["file_found"].boolean);
  EXPECT_THAT(scratch_.Entries(), IsEmpty());
}

}  // namespace
}  // namespace ramparo::e2e
