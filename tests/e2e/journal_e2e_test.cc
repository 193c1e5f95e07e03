// The journal of the changes and --undo, on the real binary and real files:
// runs undone in turn give the bytes back, a record changed meanwhile is
// kept, a journal that cannot be had or written takes nothing with it, and
// a line that is no entry is refused with its number.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/expected_output.h"
#include "e2e/json_value.h"
#include "e2e/real_faults.h"
#include "e2e/run_process.h"
#include "universe.h"

namespace ramparo::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

/// The lines of `text`, each without its line end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class JournalE2eTest : public E2eTest {
 protected:
  fs::path DataPath() const { return scratch_.path() / "twdata.dat"; }
  fs::path JournalPath() const { return journal_dir_.path() / "changes.log"; }
  std::string Journal() const { return "--journal=" + JournalPath().string(); }
  /// twdata.dat's full path, as the journal names it.
  std::string FilePath() const {
    return (fs::canonical(scratch_.path()) / "twdata.dat").string();
  }

  /// A run at midnight with the journal, output redirected.
  ProcessResult Run(std::vector<std::string> arguments,
                    const std::vector<std::string>& outer = {}) {
    arguments.push_back(Journal());
    Command command = RamparoAtFrozenTime(std::move(arguments), kMidnight);
    const std::vector<std::string> resolved =
        WithFilePath(outer, scratch_.path());
    command.wrapper.insert(command.wrapper.begin(), resolved.begin(),
                           resolved.end());
    return RunRedirected(command, output_.path());
  }

  ScratchDirectory journal_dir_;
  ScratchDirectory output_;
};

TEST_F(JournalE2eTest, RunsUndoneInTurnGiveTheBytesBack) {
  const universe::Bytes before = universe::MakeSampleUniverse(19);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));

  // Each run finds the sectors of the runs before it defended, and goes on
  // drawing.
  std::vector<int> sectors;
  for (int run = 0; run < 3; ++run) {
    const ProcessResult result = Run({"/F250"});
    ASSERT_EQ(result.status, ExitStatus::Exited(0)) << result.stdout_bytes;
    const std::vector<std::string> lines = Lines(ReadText(JournalPath()));
    ASSERT_EQ(lines.size(), sectors.size() + 1);
    const std::optional<JsonValue> line = ParseJson(lines.back());
    ASSERT_TRUE(line) << lines.back();
    EXPECT_EQ((*line)["result"].text, "done");
    EXPECT_EQ((*line)["file"].text, FilePath());
    EXPECT_THAT((*line)["time"].text,
                MatchesRegex("2026-12-22T00:00:00\\.00Z"));
    const int sector = static_cast<int>((*line)["sector"].number);
    const universe::Bytes now = universe::ReadFile(DataPath().string());
    EXPECT_EQ((*line)["before"]["fighters"].number, 0);
    EXPECT_EQ((*line)["after"]["fighters"].number,
              universe::GetField(now, sector, kFighterCountOffset));
    EXPECT_EQ((*line)["after"]["owner"].number,
              universe::GetField(now, sector, kFighterOwnerOffset));
    EXPECT_EQ((*line)["after"]["mode"].number, 1);
    EXPECT_EQ((*line)["fighters"].number, (*line)["after"]["fighters"].number);
    sectors.push_back(sector);
  }

  // The newest first, one a call; each says what it put back.
  for (int undo = 2; undo >= 0; --undo) {
    const ProcessResult result = Run({"--undo"});
    EXPECT_EQ(result.status, ExitStatus::Exited(0)) << result.stderr_bytes;
    EXPECT_EQ(result.stdout_bytes,
              "Sector " + std::to_string(sectors[static_cast<std::size_t>(
                              undo)]) +
                  ": fighters, owner and mode put back to 0, 0, 0.\r\n");
    const std::vector<std::string> lines = Lines(ReadText(JournalPath()));
    const std::optional<JsonValue> line = ParseJson(lines.back());
    ASSERT_TRUE(line) << lines.back();
    EXPECT_EQ((*line)["result"].text, "undone");
    EXPECT_EQ((*line)["undoes"].number, undo + 1);
  }
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), before), "");

  // Nothing is left to undo for this file.
  const ProcessResult nothing = Run({"--undo"});
  EXPECT_EQ(nothing.status, ExitStatus::Exited(1));
  EXPECT_EQ(nothing.stdout_bytes, "Nothing to undo in " +
                                      fs::canonical(JournalPath()).string() +
                                      ".\r\n");
  const ProcessResult json = Run({"--undo", "--json"});
  EXPECT_EQ(json.status, ExitStatus::Exited(1));
  const std::optional<JsonValue> object = ParseJson(json.stdout_bytes);
  ASSERT_TRUE(object) << json.stdout_bytes;
  EXPECT_EQ((*object)["result"].text, "nothing-to-undo");
  EXPECT_EQ(Lines(ReadText(JournalPath())).size(), 6u);
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), before), "");
}

TEST_F(JournalE2eTest, ARecordChangedSinceTheRunIsKept) {
  universe::Bytes data = universe::MakeSampleUniverse(19);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), data));
  ASSERT_EQ(Run({"/F250"}).status, ExitStatus::Exited(0));
  const std::optional<JsonValue> line =
      ParseJson(Lines(ReadText(JournalPath())).back());
  ASSERT_TRUE(line);
  const int sector = static_cast<int>((*line)["sector"].number);
  // The game moves fighters in meanwhile.
  data = universe::ReadFile(DataPath().string());
  universe::SetField(data, sector, kFighterCountOffset, 7);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), data));
  const std::string journal = ReadText(JournalPath());

  for (const bool dry : {true, false}) {
    const ProcessResult refused =
        Run(dry ? std::vector<std::string>{"--undo", "--dry-run"}
                : std::vector<std::string>{"--undo"});
    EXPECT_EQ(refused.status, ExitStatus::Exited(1));
    EXPECT_EQ(refused.stdout_bytes,
              "Sector " + std::to_string(sector) +
                  " has changed since that run; nothing was undone.\r\n");
  }
  const ProcessResult json = Run({"--undo", "--json"});
  const std::optional<JsonValue> object = ParseJson(json.stdout_bytes);
  ASSERT_TRUE(object) << json.stdout_bytes;
  EXPECT_EQ((*object)["result"].text, "not-undone");
  EXPECT_EQ((*object)["sector"].number, sector);
  EXPECT_EQ((*object)["line"].number, 1);
  EXPECT_EQ((*object)["found"]["fighters"].number, 7);
  EXPECT_EQ((*object)["expected"]["fighters"].number,
            (*line)["after"]["fighters"].number);
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), data), "");
  EXPECT_EQ(ReadText(JournalPath()), journal);
}

TEST_F(JournalE2eTest, DryRunsSayWhatTheyWouldDoAndTouchNothing) {
  const universe::Bytes before = universe::MakeSampleUniverse(19);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  // A dry run makes no journal, and appends to none.
  EXPECT_EQ(Run({"--dry-run", "/F250"}).status, ExitStatus::Exited(0));
  EXPECT_FALSE(fs::exists(JournalPath()));
  ASSERT_EQ(Run({"/F250"}).status, ExitStatus::Exited(0));
  EXPECT_EQ(Run({"--dry-run", "/F250"}).status, ExitStatus::Exited(0));
  const std::string journal = ReadText(JournalPath());
  EXPECT_EQ(Lines(journal).size(), 1u);
  const universe::Bytes placed = universe::ReadFile(DataPath().string());

  const ProcessResult dry = Run({"--undo", "--dry-run", "--json"});
  EXPECT_EQ(dry.status, ExitStatus::Exited(0));
  const std::optional<JsonValue> object = ParseJson(dry.stdout_bytes);
  ASSERT_TRUE(object) << dry.stdout_bytes;
  EXPECT_EQ((*object)["result"].text, "would-undo");
  EXPECT_EQ((*object)["after"]["fighters"].number, 0);
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), placed), "");
  EXPECT_EQ(ReadText(JournalPath()), journal);
}

/// A journal that cannot be had or written, and what the run does then.
struct JournalFault {
  const char* name;
  /// strace's injections into the journal's calls; "{journal}" is its path.
  std::vector<std::string> inject;
  /// Whether the journal lies in a folder that is not there.
  bool missing_folder;
  int status;
  const char* cause;  ///< standard error, as a pattern
  /// Whether twdata.dat ends inside the chosen record, so that the run
  /// lengthens it.
  bool cut_short = false;
  bool dry_run = false;
};

/// The midnight universe cut short inside sector 106's record, after its
/// PortNumber and before its FighterCount.
universe::Bytes CutInsideSector106() {
  universe::Bytes data =
      universe::MakeBareUniverse(5, RecordOffset(106) + kFighterCountOffset);
  universe::SetField(data, 106, kPortNumberOffset, 31617);
  return data;
}

void PrintTo(const JournalFault& c, std::ostream* out) { *out << c.name; }

class JournalFaultE2eTest : public JournalE2eTest,
                            public ::testing::WithParamInterface<JournalFault> {
};

TEST_P(JournalFaultE2eTest, LeavesTwdataDatAsItWas) {
  const JournalFault& c = GetParam();
  if (!c.inject.empty() && !HaveStrace())
    GTEST_SKIP() << "strace is not installed";
  const universe::Bytes before =
      c.cut_short ? CutInsideSector106() : universe::MakeSampleUniverse(19);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  std::vector<std::string> outer;
  std::string journal_option = Journal();
  if (!c.inject.empty()) {
    // The journal exists, so that strace can follow its path.
    ASSERT_TRUE(universe::WriteFile(JournalPath().string(), {}));
    std::vector<std::string> options = {
        "-P", fs::canonical(JournalPath()).string()};
    for (const std::string& injection : c.inject)
      options.insert(options.end(), {"-e", "inject=" + injection});
    outer = Strace(options);
  }
  std::vector<std::string> arguments = {"/F250", journal_option};
  if (c.missing_folder)
    arguments[1] =
        "--journal=" + (journal_dir_.path() / "none" / "j.log").string();
  if (c.dry_run) arguments.push_back("--dry-run");
  Command command = RamparoAtFrozenTime(arguments, kMidnight);
  command.wrapper.insert(command.wrapper.begin(), outer.begin(), outer.end());
  const ProcessResult result = RunRedirected(command, output_.path());
  EXPECT_EQ(result.status, ExitStatus::Exited(c.status));
  EXPECT_THAT(result.stderr_bytes, MatchesRegex(c.cause));
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), before), "");
  if (!c.missing_folder) {
    // Nothing of the line stays behind.
    EXPECT_EQ(ReadText(JournalPath()), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    RealFaults, JournalFaultE2eTest,
    ::testing::Values(
        JournalFault{"InAFolderThatIsNotThere", {}, true, 76,
                     "ramparo: cannot create the journal /.*/none/j\\.log: No "
                     "such file or directory \\(ENOENT\\); nothing was "
                     "written\n"},
        // A dry run finds what the run would meet.
        JournalFault{"DryRunInAFolderThatIsNotThere", {}, true, 76,
                     "ramparo: cannot create the journal /.*/none/j\\.log: No "
                     "such file or directory \\(ENOENT\\); nothing was "
                     "written\n",
                     false, true},
        JournalFault{"AppendFailsWithTheDiskFull", {"pwrite64:error=ENOSPC"},
                     false, 61,
                     "ramparo: cannot append to the journal /.*/changes\\.log: "
                     "No space left on device \\(ENOSPC\\); sector [0-9]+'s "
                     "record was put back as it was\n"},
        JournalFault{"FlushFailsWithAnIoError", {"fdatasync:error=EIO"}, false,
                     57,
                     "ramparo: cannot flush the journal /.*/changes\\.log: "
                     "Input/output error \\(EIO\\); sector [0-9]+'s record "
                     "was put back as it was\n"},
        // The system takes only part of the line.
        JournalFault{"AppendTakesPartOfTheLine", {"pwrite64:retval=10"}, false,
                     61,
                     "ramparo: cannot append to the journal /.*/changes\\.log: "
                     "the write came up short, as on a full medium; sector "
                     "[0-9]+'s record was put back as it was\n"},
        // The record that went past the end goes back, and the file is cut
        // back to the length it had.
        JournalFault{"AppendFailsAfterALengtheningWrite",
                     {"pwrite64:error=ENOSPC"}, false, 61,
                     "ramparo: cannot append to the journal /.*/changes\\.log: "
                     "No space left on device \\(ENOSPC\\); sector 106's "
                     "record was put back as it was\n",
                     true}),
    [](const ::testing::TestParamInfo<JournalFault>& param_info) {
      return std::string(param_info.param.name);
    });

/// A line that a crash cut short stays as it was, and the next run's line
/// stands on a line of its own after it.
TEST_F(JournalE2eTest, ARunAfterALineCutShortStartsOnANewLine) {
  ASSERT_TRUE(universe::WriteFile(DataPath().string(),
                                  universe::MakeSampleUniverse(19)));
  const std::string cut = "{\"time\":\"2026-12-21T00:00:00.00Z\",\"fi";
  ASSERT_TRUE(universe::WriteFile(JournalPath().string(),
                                  universe::Bytes(cut.begin(), cut.end())));
  ASSERT_EQ(Run({"/F250"}).status, ExitStatus::Exited(0));
  const std::vector<std::string> lines = Lines(ReadText(JournalPath()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], cut);
  const std::optional<JsonValue> line = ParseJson(lines[1]);
  ASSERT_TRUE(line) << lines[1];
  EXPECT_EQ((*line)["result"].text, "done");
}

/// A journal that another program holds locked stops a run and an undo
/// before either changes a byte.
TEST_F(JournalE2eTest, AJournalHeldElsewhereStopsRunsAndUndosBeforeAnyChange) {
  ASSERT_TRUE(universe::WriteFile(DataPath().string(),
                                  universe::MakeSampleUniverse(19)));
  ASSERT_EQ(Run({"/F250"}).status, ExitStatus::Exited(0));
  const universe::Bytes placed = universe::ReadFile(DataPath().string());
  const std::string journal = ReadText(JournalPath());
  FileLock lock(JournalPath(), 0, 0);
  ASSERT_TRUE(lock.held());
  for (const bool undo : {false, true}) {
    SCOPED_TRACE(undo ? "undo" : "run");
    const ProcessResult result = Run({undo ? "--undo" : "/F250", "--wait=0"});
    EXPECT_EQ(result.status, ExitStatus::Exited(70));
    EXPECT_EQ(result.stderr_bytes,
              "ramparo: the journal " + fs::canonical(JournalPath()).string() +
                  " is locked by another program; gave up after 0 s (see "
                  "--wait); nothing was " +
                  (undo ? "undone" : "written") + "\n");
    EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), placed),
              "");
    EXPECT_EQ(ReadText(JournalPath()), journal);
  }
}

/// A journal whose line is no entry.
struct DamagedLine {
  const char* name;
  std::string text;  ///< the journal; "{file}" is twdata.dat's full path
  int line;
  const char* problem;
};

void PrintTo(const DamagedLine& c, std::ostream* out) { *out << c.name; }

const std::string kEntry =
    "{\"time\":\"2026-12-22T00:00:00.00Z\",\"file\":\"{file}\",\"result\":"
    "\"done\",\"sector\":106,\"port\":31617,\"fighters\":214,\"owner\":-32768,"
    "\"before\":{\"fighters\":0,\"owner\":0,\"mode\":0},\"after\":{"
    "\"fighters\":214,\"owner\":-32768,\"mode\":1}}";

class DamagedJournalE2eTest
    : public JournalE2eTest,
      public ::testing::WithParamInterface<DamagedLine> {};

TEST_P(DamagedJournalE2eTest, IsRefusedWithTheLineItsNumberAndNothingUndone) {
  const DamagedLine& c = GetParam();
  universe::Bytes data = universe::MakeBareUniverse(5);
  universe::SetSector(data, 106, 31617, 214);
  universe::SetField(data, 106, kFighterOwnerOffset, -32768);
  universe::SetField(data, 106, kFighterModeOffset, 1);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), data));
  std::string text = c.text;
  for (std::size_t at = text.find("{file}"); at != std::string::npos;
       at = text.find("{file}"))
    text.replace(at, 6, FilePath());
  ASSERT_TRUE(universe::WriteFile(JournalPath().string(),
                                  universe::Bytes(text.begin(), text.end())));
  const ProcessResult result = Run({"--undo"});
  EXPECT_EQ(result.status, ExitStatus::Exited(75));
  EXPECT_EQ(result.stderr_bytes,
            "ramparo: line " + std::to_string(c.line) + " of the journal " +
                fs::canonical(JournalPath()).string() +
                " is not a journal entry: " + c.problem +
                "; nothing was undone\n");
  const ProcessResult json = Run({"--undo", "--json"});
  const std::optional<JsonValue> object = ParseJson(json.stdout_bytes);
  ASSERT_TRUE(object) << json.stdout_bytes;
  EXPECT_EQ((*object)["error"]["line"].number, c.line);
  EXPECT_EQ((*object)["error"]["problem"].text, c.problem);
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), data), "");
  EXPECT_EQ(ReadText(JournalPath()), text);
}

INSTANTIATE_TEST_SUITE_P(
    NotGuessedAt, DamagedJournalE2eTest,
    ::testing::Values(
        DamagedLine{"CutShort", kEntry + "\n" + kEntry.substr(0, 80), 2,
                    "it was cut short"},
        DamagedLine{"NoJsonObject", "hello\n" + kEntry + "\n", 1,
                    "it is not a JSON object"},
        DamagedLine{"WithoutItsFields",
                    kEntry.substr(0, kEntry.find(",\"after\"")) + "}\n", 1,
                    "it has no \"before\" and \"after\" with fighters, owner "
                    "and mode"},
        DamagedLine{"UndoOfNothing",
                    kEntry + "\n" +
                        "{\"time\":\"x\",\"file\":\"{file}\",\"result\":"
                        "\"undone\",\"undoes\":1,\"sector\":107,\"port\":1,"
                        "\"before\":{\"fighters\":1,\"owner\":1,\"mode\":1},"
                        "\"after\":{\"fighters\":0,\"owner\":0,\"mode\":0}}\n",
                    2, "its \"undoes\" names no change of the same record"}),
    [](const ::testing::TestParamInfo<DamagedLine>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace ramparo::e2e
