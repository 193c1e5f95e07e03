// The journal of the changes and --undo, on the real binary and real files:
// runs undone in turn give the bytes back; an undo judges the record by
// what it holds and settles each change it meets; a journal that cannot be
// had or written takes nothing with it; damage is named, or passed over
// where it cannot name a change; and a file is found by any of its names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/expected_output.h"
#include "e2e/journal_lines.h"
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

// Keeps twdata.dat, the journal and the redirected output in three separate folders, so that a
// test can check that one of them is missing, closed or unchanged without meeting the others. Run
// ties them together: it adds the journal option, freezes the clock at `instant_` and collects the
// output. The journal is not made here; a test that needs one writes it or lets a run create it.
class JournalE2eTest : public E2eTest {
 protected:
  fs::path DataPath() const { return scratch_.path() / "twdata.dat"; }
  fs::path JournalPath() const { return journal_dir_.path() / "changes.log"; }
  std::string Journal() const { return "--journal=" + JournalPath().string(); }
  /// twdata.dat's full path, as the journal names it.
  std::string FilePath() const {
    // Resolves the folder and then adds the name, so it works before twdata.dat exists, and where
    // twdata.dat is itself a link it names the link, not the target.
    return (fs::canonical(scratch_.path()) / "twdata.dat").string();
  }
  std::string JournalFullPath() const {
    // The journal must exist by now: fs::canonical throws for a path that is not there. A test of
    // a missing journal resolves the folder instead.
    return fs::canonical(JournalPath()).string();
  }

  /// A run at `instant_` with the journal, output redirected.
  ProcessResult Run(std::vector<std::string> arguments,
                    const std::vector<std::string>& outer = {}) {
    // The journal option goes last, behind the test's own arguments. A test that needs another
    // journal path builds its command itself, since this one is added on each call.
    arguments.push_back(Journal());
    Command command = RamparoAtFrozenTime(std::move(arguments), instant_);
    const std::vector<std::string> resolved =
        WithFilePath(outer, scratch_.path());
    command.wrapper.insert(command.wrapper.begin(), resolved.begin(),
                           resolved.end());
    return RunRedirected(command, output_.path());
  }

  std::optional<JsonValue> LastLine() const {
    // Empty both when the journal has no lines and when its last line does not parse, so callers
    // assert the result before they read a member.
    const std::vector<std::string> lines = Lines(ReadText(JournalPath()));
    if (lines.empty()) return std::nullopt;
    return ParseJson(lines.back());
  }

  ScratchDirectory journal_dir_;
  ScratchDirectory output_;
  /// When the runs happen: midnight's draws are the ones the tests know.
  const char* instant_ = kMidnight;
};

TEST_F(JournalE2eTest, RunsUndoneInTurnGiveTheBytesBack) {
  // Each line tells the time to the hundredth; the sample universe has
  // sectors to draw whatever the instant.
  instant_ = kAfternoon;
  const std::string time = "2026-12-22T13:45:27.68Z";
  const universe::Bytes before = universe::MakeSampleUniverse(19);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  struct stat data_status {};
  ASSERT_EQ(stat(DataPath().c_str(), &data_status), 0);
  // The device, the file number and, where the system records it, the
  // birth time in nanoseconds.
  std::string identity = std::to_string(data_status.st_dev) + ":" +
                         std::to_string(data_status.st_ino);
#if defined(STATX_BTIME)
  if (struct statx extended {};
      statx(AT_FDCWD, DataPath().c_str(), 0, STATX_BTIME, &extended) == 0 &&
      (extended.stx_mask & STATX_BTIME) != 0 && extended.stx_btime.tv_sec > 0)
    identity += ":" + std::to_string(
                          static_cast<uint64_t>(extended.stx_btime.tv_sec) *
                              1000000000u +
                          extended.stx_btime.tv_nsec);
#endif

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
    EXPECT_EQ((*line)["identity"].text, identity);
    EXPECT_EQ((*line)["line"].number, run + 1);
    EXPECT_EQ((*line)["time"].text, time);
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
    const std::optional<JsonValue> line = LastLine();
    ASSERT_TRUE(line);
    EXPECT_EQ((*line)["result"].text, "undone");
    EXPECT_EQ((*line)["undoes"].number, undo + 1);
    EXPECT_EQ((*line)["time"].text, time);
  }
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), before), "");

  // Nothing is left to undo for this file.
  const ProcessResult nothing = Run({"--undo"});
  EXPECT_EQ(nothing.status, ExitStatus::Exited(1));
  EXPECT_EQ(nothing.stdout_bytes, "Nothing to undo for " + FilePath() +
                                      " in " + JournalFullPath() + ".\r\n");
  const ProcessResult json = Run({"--undo", "--json"});
  EXPECT_EQ(json.status, ExitStatus::Exited(1));
  const std::optional<JsonValue> object = ParseJson(json.stdout_bytes);
  ASSERT_TRUE(object) << json.stdout_bytes;
  EXPECT_EQ((*object)["result"].text, "nothing-to-undo");
  EXPECT_EQ((*object)["file"].text, FilePath());
  EXPECT_EQ(Lines(ReadText(JournalPath())).size(), 6u);
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), before), "");
}

/// One row of the undo's table: what the record holds when the undo comes.
struct UndoRow {
  const char* name;
  int sector;
  Fields found;
  int status;
  const char* result;  ///< the JSON's and the journal line's
  const char* dry_result;
  const char* message;  ///< "{s}" is the sector
  const char* dry_message;  ///< the dry run's, the same way
  /// Whether standard error tells the message too ("ramparo: sector ...",
  /// with no full stop at its end).
  bool told_on_stderr;
  /// Whether the record then holds what it held before the run.
  bool put_back;
  /// The field objects of the JSON, as "key,key".
  const char* json_fields;
};

void PrintTo(const UndoRow& c, std::ostream* out) { *out << c.name; }

constexpr Fields kBefore{0, 0, 0};
// What a midnight run with /F250 leaves for port 31617. The owners in these tests fit port + 1151
// kept to 16 bits: port 7 gives 1158, and 31617 gives 32768, which reads back as -32768.
constexpr Fields kAfter{214, -32768, 1};
/// Sector 7's change, on the journal's first line, still in the file.
constexpr Fields kOlderAfter{9, 1158, 1};

class UndoTableE2eTest : public JournalE2eTest,
                         public ::testing::WithParamInterface<UndoRow> {};

TEST_P(UndoTableE2eTest, TheRecordDecidesAndEveryOutcomeSettlesTheLine) {
  const UndoRow& c = GetParam();
  universe::Bytes data = universe::MakeBareUniverse(5);
  universe::SetSector(data, c.sector, 31617, 0);
  SetFields(data, c.sector, c.found);
  universe::SetSector(data, 7, 7, 0);
  SetFields(data, 7, kOlderAfter);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), data));
  const std::string journal =
      ChangeLine(1, FilePath(), 7, 7, kBefore, kOlderAfter) +
      ChangeLine(2, FilePath(), c.sector, 31617, kBefore, kAfter);
  ASSERT_TRUE(universe::WriteFile(
      JournalPath().string(), universe::Bytes(journal.begin(), journal.end())));
  const auto filled = [&c](std::string text) {
    return text.replace(text.find("{s}"), 3, std::to_string(c.sector));
  };
  const std::string message = filled(c.message);
  const std::string dry_message = filled(c.dry_message);
  // Standard error's line for a sentence: "ramparo: sector ...", with no
  // full stop at its end, or nothing.
  const auto told_of = [&c](const std::string& sentence) {
    if (!c.told_on_stderr) return std::string();
    std::string line =
        "ramparo: " + sentence.substr(0, sentence.size() - 1) + "\n";
    line[9] = 's';
    return line;
  };
  const std::string told = told_of(message);

  // A dry run decides the same, and writes and appends nothing.
  const ProcessResult dry = Run({"--undo", "--dry-run", "--json"});
  EXPECT_EQ(dry.status, ExitStatus::Exited(c.status));
  const std::optional<JsonValue> dry_object = ParseJson(dry.stdout_bytes);
  ASSERT_TRUE(dry_object) << dry.stdout_bytes;
  EXPECT_EQ((*dry_object)["result"].text, c.dry_result);
  // The fields it weighed: those it found, and those it puts back or those
  // the line says the change left.
  const std::pair<std::string, Fields> weighed[] = {{"before", c.found},
                                                    {"after", kBefore},
                                                    {"found", c.found},
                                                    {"expected", kAfter}};
  for (const auto& [key, fields] : weighed) {
    const bool named =
        std::string(c.json_fields).find(key) != std::string::npos;
    EXPECT_EQ(dry_object->Has(key), named) << key;
    if (named) {
      const JsonValue& object = (*dry_object)[key];
      const Fields shown{static_cast<int>(object["fighters"].number),
                         static_cast<int>(object["owner"].number),
                         static_cast<int>(object["mode"].number)};
      EXPECT_EQ(FieldsText(shown), FieldsText(fields)) << key;
    }
  }
  EXPECT_EQ(dry.stderr_bytes, told_of(dry_message));
  const ProcessResult dry_plain = Run({"--undo", "--dry-run"});
  EXPECT_EQ(dry_plain.status, ExitStatus::Exited(c.status));
  EXPECT_EQ(dry_plain.stdout_bytes, dry_message + "\r\n");
  EXPECT_EQ(dry_plain.stderr_bytes, told_of(dry_message));
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), data), "");
  EXPECT_EQ(ReadText(JournalPath()), journal);

  const ProcessResult result = Run({"--undo"});
  EXPECT_EQ(result.status, ExitStatus::Exited(c.status)) << result.stderr_bytes;
  EXPECT_EQ(result.stdout_bytes, message + "\r\n");
  EXPECT_EQ(result.stderr_bytes, told);
  const universe::Bytes after = universe::ReadFile(DataPath().string());
  EXPECT_EQ(FieldsOf(after, c.sector), c.put_back ? kBefore : c.found);
  if (!c.put_back) {
    EXPECT_EQ(Differences(after, data), "");
  }
  const std::vector<std::string> lines = Lines(ReadText(JournalPath()));
  ASSERT_EQ(lines.size(), 3u);
  const std::optional<JsonValue> settles = ParseJson(lines[2]);
  ASSERT_TRUE(settles) << lines[2];
  EXPECT_EQ((*settles)["result"].text, c.result);
  EXPECT_EQ((*settles)["undoes"].number, 2);
  EXPECT_EQ((*settles)["line"].number, 3);
  // As the undo found the record, and as it left it.
  EXPECT_EQ(FieldsOf((*settles)["before"]), c.found);
  EXPECT_EQ(FieldsOf((*settles)["after"]), c.put_back ? kBefore : c.found);

  // The same undo with --json names the line it appended, beside the
  // change's, and tells standard error the same.
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), data));
  ASSERT_TRUE(universe::WriteFile(
      JournalPath().string(), universe::Bytes(journal.begin(), journal.end())));
  const ProcessResult json = Run({"--undo", "--json"});
  EXPECT_EQ(json.status, ExitStatus::Exited(c.status));
  EXPECT_EQ(json.stderr_bytes, told);
  const std::optional<JsonValue> object = ParseJson(json.stdout_bytes);
  ASSERT_TRUE(object) << json.stdout_bytes;
  EXPECT_EQ((*object)["result"].text, c.result);
  EXPECT_EQ((*object)["line"].number, 2);
  EXPECT_EQ((*object)["journal_line"].number, 3);
  EXPECT_FALSE(dry_object->Has("journal_line"));
  EXPECT_EQ(Lines(ReadText(JournalPath())).size(), 3u);

  // Settled: the next undo goes on to the change before it.
  const ProcessResult next = Run({"--undo"});
  EXPECT_EQ(next.status, ExitStatus::Exited(0)) << next.stderr_bytes;
  EXPECT_EQ(next.stdout_bytes,
            "Sector 7: fighters, owner and mode put back to 0, 0, 0.\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UndoTableE2eTest,
    ::testing::Values(
        UndoRow{"AsTheRunLeftIt", 106, kAfter, 0, "undone", "would-undo",
                "Sector {s}: fighters, owner and mode put back to 0, 0, 0.",
                "Sector {s}: fighters, owner and mode would be put back to "
                "0, 0, 0.",
                false, true, "before,after"},
        UndoRow{"AsBeforeTheRun", 106, kBefore, 0, "already-as-before",
                "already-as-before",
                "Sector {s} already holds what it held before that run "
                "(fighters 0, owner 0, mode 0); nothing was written.",
                "Sector {s} already holds what it held before that run "
                "(fighters 0, owner 0, mode 0); nothing was written.",
                false, false, "found"},
        // Sector 31's three fields straddle a 512-byte device sector: a
        // power cut can keep the first and lose the rest.
        UndoRow{"TornAcrossADeviceSector", 31, Fields{214, 0, 0}, 0,
                "undone-torn", "would-undo-torn",
                "Sector {s}'s record was found torn, some of its fields as "
                "before that run and some as after it; fighters, owner and "
                "mode put back to 0, 0, 0.",
                "Sector {s}'s record was found torn, some of its fields as "
                "before that run and some as after it; fighters, owner and "
                "mode would be put back to 0, 0, 0.",
                false, true, "before,after"},
        UndoRow{"ChangedSince", 106, Fields{7, -32768, 1}, 1, "not-undone",
                "not-undone",
                "Sector {s} has changed since that run (found fighters "
                "7, owner -32768, mode 1; "
                "expected 214, -32768, 1); nothing was undone. The next "
                "--undo goes on to the change before it.",
                "Sector {s} has changed since that run (found fighters "
                "7, owner -32768, mode 1; "
                "expected 214, -32768, 1); an undo would leave it as it is.",
                true, false, "expected,found"},
        // Each field that is neither as before nor as after the run tells
        // a change since, not a tear.
        UndoRow{"OwnerChangedSince", 106, Fields{214, 5, 1}, 1, "not-undone",
                "not-undone",
                "Sector {s} has changed since that run (found fighters "
                "214, owner 5, mode 1; "
                "expected 214, -32768, 1); nothing was undone. The next "
                "--undo goes on to the change before it.",
                "Sector {s} has changed since that run (found fighters "
                "214, owner 5, mode 1; "
                "expected 214, -32768, 1); an undo would leave it as it is.",
                true, false, "expected,found"},
        UndoRow{"ModeChangedSince", 106, Fields{214, -32768, 3}, 1,
                "not-undone", "not-undone",
                "Sector {s} has changed since that run (found fighters "
                "214, owner -32768, mode 3; "
                "expected 214, -32768, 1); nothing was undone. The next "
                "--undo goes on to the change before it.",
                "Sector {s} has changed since that run (found fighters "
                "214, owner -32768, mode 3; "
                "expected 214, -32768, 1); an undo would leave it as it is.",
                true, false, "expected,found"}),
    [](const ::testing::TestParamInfo<UndoRow>& param_info) {
      return std::string(param_info.param.name);
    });

/// A journal that cannot be had or written, and what the run does then.
struct JournalFault {
  const char* name;
  /// strace's injections into the journal's calls.
  std::vector<std::string> inject;
  /// Whether the journal lies in a folder that is not there.
  bool missing_folder;
  int status;
  const char* cause;  ///< standard error, as a pattern
  /// Whether twdata.dat ends inside the chosen record, so that the run
  /// lengthens it.
  bool cut_short = false;
  bool dry_run = false;
  /// Whether a count is faked above the one asked for.
  bool fakes_a_count = false;
};

/// The midnight universe cut short inside sector 106's record, after its
/// PortNumber and before its FighterCount.
universe::Bytes CutInsideSector106() {
  // The second argument is the size in bytes. Sector 106's record begins at 19,152 + 105 * 126 =
  // 32,382, and the file ends kFighterCountOffset bytes after that.
  universe::Bytes data =
      universe::MakeBareUniverse(5, RecordOffset(106) + kFighterCountOffset);
  // SetField and not SetSector, because SetSector also takes a fighter count, and the bytes for it
  // lie beyond the end of this file.
  universe::SetField(data, 106, kPortNumberOffset, 31617);
  return data;
}

void PrintTo(const JournalFault& c, std::ostream* out) { *out << c.name; }

class JournalFaultE2eTest : public JournalE2eTest,
                            public ::testing::WithParamInterface<JournalFault> {
};

TEST_P(JournalFaultE2eTest, LeavesTwdataDatAndTheJournalAsTheyWere) {
  const JournalFault& c = GetParam();
  if (!c.inject.empty()) RAMPARO_NEEDS_STRACE();
  if (c.fakes_a_count && kTransferCountsAreChecked)
    GTEST_SKIP() << "AddressSanitizer takes the faked count for bytes moved";
  const universe::Bytes before =
      c.cut_short ? CutInsideSector106() : universe::MakeSampleUniverse(19);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  std::vector<std::string> outer;
  if (!c.inject.empty()) {
    // The journal exists, so that strace can follow its path.
    ASSERT_TRUE(universe::WriteFile(JournalPath().string(), {}));
    std::vector<std::string> options = {"-P", JournalFullPath()};
    for (const std::string& injection : c.inject)
      options.insert(options.end(), {"-e", "inject=" + injection});
    outer = Strace(options);
  }
  std::vector<std::string> arguments = {"/F250", Journal()};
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
        // The line goes in first: a journal that fails stops the run
        // before the record is touched.
        JournalFault{"AppendFailsWithTheDiskFull", {"pwrite64:error=ENOSPC"},
                     false, 61,
                     "ramparo: cannot append to the journal /.*/changes\\.log: "
                     "No space left on device \\(ENOSPC\\); nothing was "
                     "written\n"},
        JournalFault{"FlushFailsWithAnIoError", {"fdatasync:error=EIO:when=1"}, false,
                     57,
                     "ramparo: cannot flush the journal /.*/changes\\.log: "
                     "Input/output error \\(EIO\\); nothing was written\n"},
        // The system takes only part of the line, which is cut back out.
        JournalFault{"AppendTakesPartOfTheLine", {"pwrite64:retval=10"}, false,
                     61,
                     "ramparo: cannot append to the journal /.*/changes\\.log: "
                     "the write came up short, as on a full medium; nothing "
                     "was written\n"},
        // A count above the line's is not trusted: the line goes back out.
        JournalFault{"AppendCountsMoreThanTheLine", {"pwrite64:retval=100000"},
                     false, 57,
                     "ramparo: cannot append to the journal /.*/changes\\.log: "
                     "the write came up short, as on a full medium; nothing "
                     "was written\n",
                     false, false, true},
        JournalFault{"AppendFailsBeforeALengtheningWrite",
                     {"pwrite64:error=ENOSPC"}, false, 61,
                     "ramparo: cannot append to the journal /.*/changes\\.log: "
                     "No space left on device \\(ENOSPC\\); nothing was "
                     "written\n",
                     true}),
    [](const ::testing::TestParamInfo<JournalFault>& param_info) {
      return std::string(param_info.param.name);
    });

TEST_F(JournalE2eTest, ALineCutShortIsPassedOverAndTheNextRunStandsAlone) {
  ASSERT_TRUE(universe::WriteFile(DataPath().string(),
                                  universe::MakeSampleUniverse(19)));
  // It has no line end, as after a crash in the middle of an append. The next run must end this
  // line before it writes its own, or both would run together into one that cannot be read.
  const std::string cut = "{\"time\":\"2026-12-21T00:00:00.00Z\",\"fi";
  ASSERT_TRUE(universe::WriteFile(JournalPath().string(),
                                  universe::Bytes(cut.begin(), cut.end())));
  ASSERT_EQ(Run({"/F250"}).status, ExitStatus::Exited(0));
  std::vector<std::string> lines = Lines(ReadText(JournalPath()));
  ASSERT_EQ(lines.size(), 2u);
  // The cut text is kept as it was; the run adds to the journal and does not clean it up.
  EXPECT_EQ(lines[0], cut);
  std::optional<JsonValue> line = ParseJson(lines[1]);
  ASSERT_TRUE(line) << lines[1];
  EXPECT_EQ((*line)["result"].text, "done");
  EXPECT_EQ((*line)["line"].number, 2);

  // The run's change is undone, the cut line passed over and told.
  ASSERT_EQ(Run({"--undo"}).status, ExitStatus::Exited(0));
  const ProcessResult nothing = Run({"--undo"});
  EXPECT_EQ(nothing.status, ExitStatus::Exited(1));
  // The first undo settled the run's change, so this one looks past it and finds the cut line and
  // no other change.
  EXPECT_EQ(nothing.stderr_bytes,
            "ramparo: passed over line 1 of the journal " + JournalFullPath() +
                ": a crash cut it short, before any change it could name was "
                "made\n");
}

/// A journal that another program holds locked, for writing or only for
/// reading, stops a run and an undo before either changes a byte.
TEST_F(JournalE2eTest, AJournalHeldElsewhereStopsRunsAndUndosBeforeAnyChange) {
  ASSERT_TRUE(universe::WriteFile(DataPath().string(),
                                  universe::MakeSampleUniverse(19)));
  // Gives the undo a change it could really take back; without it an undo could end early for want
  // of anything to do, and the lock would prove nothing.
  ASSERT_EQ(Run({"/F250"}).status, ExitStatus::Exited(0));
  const universe::Bytes placed = universe::ReadFile(DataPath().string());
  const std::string journal = ReadText(JournalPath());
  for (const bool shared : {false, true}) {
    // Lives for one turn of the outer loop, so the write lock is released before the read lock is
    // taken.
    FileLock lock(JournalPath(), 0, 0, shared);
    ASSERT_TRUE(lock.held());
    // Both commands append to the journal in the end, a run its change and an undo its settling
    // line, so a lock held for reading is enough to stop either.
    for (const bool undo : {false, true}) {
      SCOPED_TRACE(std::string(undo ? "undo" : "run") +
                   (shared ? ", a read lock" : ", a write lock"));
      const ProcessResult result =
          Run({undo ? "--undo" : "/F250", "--wait=0.05"});
      EXPECT_EQ(result.status, ExitStatus::Exited(70));
      EXPECT_EQ(result.stderr_bytes,
                "ramparo: the journal " + JournalFullPath() +
                    " is locked by another program; waiting up to 0.05 s\n"
                    "ramparo: the journal " + JournalFullPath() +
                    " is locked by another program; gave up after 0.05 s (see "
                    "--wait); nothing was " +
                    (undo ? "undone" : "written") + "\n");
      // Compared with the file after the first run, so the fighters already placed must still be
      // there: the undo has taken nothing back.
      EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), placed),
                "");
      EXPECT_EQ(ReadText(JournalPath()), journal);
    }
  }
}

/// A journal whose line is no entry.
struct DamagedLine {
  const char* name;
  std::string text;  ///< the journal; "{file}" is twdata.dat's full path
  // Counted from 1, as the tool's messages count. In the rows with two lines it is 2, and the
  // sound first line must not be the one blamed.
  int line;
  // The same words are expected on standard error, on standard output and in the JSON.
  const char* problem;
};

void PrintTo(const DamagedLine& c, std::ostream* out) { *out << c.name; }

// A sound entry for the record that the test below sets up, without a line end, so that a row can
// add to it or cut it. Cut before ,"after" and closed with "}", it is still valid JSON and lacks
// one member.
const std::string kEntry =
    "{\"time\":\"2026-12-22T00:00:00.00Z\",\"file\":\"{file}\",\"result\":"
    "\"done\",\"sector\":106,\"port\":31617,\"fighters\":214,\"owner\":-32768,"
    "\"before\":{\"fighters\":0,\"owner\":0,\"mode\":0},\"after\":{"
    "\"fighters\":214,\"owner\":-32768,\"mode\":1}}";

class DamagedJournalE2eTest
    : public JournalE2eTest,
      public ::testing::WithParamInterface<DamagedLine> {};

// The record holds just what kEntry says the run left, so an undo would succeed if the journal
// were sound; a refusal can then come from the damage alone.
TEST_P(DamagedJournalE2eTest, IsRefusedWithTheLineItsNumberAndNothingUndone) {
  const DamagedLine& c = GetParam();
  universe::Bytes data = universe::MakeBareUniverse(5);
  universe::SetSector(data, 106, 31617, 214);
  universe::SetField(data, 106, kFighterOwnerOffset, -32768);
  universe::SetField(data, 106, kFighterModeOffset, 1);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), data));
  std::string text = c.text;
  // Replaces each "{file}", 6 characters long, and searches again from the start. The row with two
  // entries needs two rounds; the loop ends because the path put in does not contain the mark
  // itself.
  for (std::size_t at = text.find("{file}"); at != std::string::npos;
       at = text.find("{file}"))
    text.replace(at, 6, FilePath());
  ASSERT_TRUE(universe::WriteFile(JournalPath().string(),
                                  universe::Bytes(text.begin(), text.end())));
  const ProcessResult result = Run({"--undo"});
  EXPECT_EQ(result.status, ExitStatus::Exited(75));
  // Starts after the first letter, since the sentence begins with "l" behind the "ramparo: "
  // prefix on standard error and with "L" on standard output.
  const std::string damage = "ine " + std::to_string(c.line) +
                             " of the journal " + JournalFullPath() +
                             " is not a journal entry: " + c.problem;
  const std::string advice =
      "mend or remove line " + std::to_string(c.line) + ", then undo again";
  EXPECT_EQ(result.stderr_bytes,
            "ramparo: l" + damage + "; nothing was undone; " + advice + "\n");
  // Only the beginning is fixed here; standard output may go on after this line.
  EXPECT_THAT(result.stdout_bytes,
              ::testing::StartsWith("L" + damage + "; " + advice + ".\r\n"));
  const ProcessResult json = Run({"--undo", "--json"});
  const std::optional<JsonValue> object = ParseJson(json.stdout_bytes);
  ASSERT_TRUE(object) << json.stdout_bytes;
  // A script gets the number and the problem as members of their own and need not take the
  // sentence apart.
  EXPECT_EQ((*object)["error"]["line"].number, c.line);
  EXPECT_EQ((*object)["error"]["problem"].text, c.problem);
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), data), "");
  // Compared with the text after the path was filled in: two refused undos have neither mended the
  // journal nor added a line to it.
  EXPECT_EQ(ReadText(JournalPath()), text);
}

INSTANTIATE_TEST_SUITE_P(
    NotGuessedAt, DamagedJournalE2eTest,
    ::testing::Values(
        DamagedLine{"NoJsonObject", kEntry + "\nhello\n", 2,
                    "it is not a JSON object"},
        DamagedLine{"WithoutItsFields",
                    kEntry.substr(0, kEntry.find(",\"after\"")) + "}\n", 1,
                    "it has no \"before\" and \"after\" with fighters, owner "
                    "and mode"},
        // Well formed, but not of this record's port: not the tool's.
        DamagedLine{"AnotherPort",
                    "{\"time\":\"x\",\"file\":\"{file}\",\"result\":"
                    "\"done\",\"sector\":106,\"port\":9999,\"before\":{"
                    "\"fighters\":0,\"owner\":-1,\"mode\":7},\"after\":{"
                    "\"fighters\":214,\"owner\":11150,\"mode\":1}}\n",
                    1,
                    "its \"port\" is 9999, where sector 106's PortNumber is "
                    "31617"},
        DamagedLine{"UndoOfAnotherRecord",
                    kEntry + "\n" +
                        "{\"time\":\"x\",\"file\":\"{file}\",\"result\":"
                        "\"undone\",\"undoes\":1,\"sector\":107,\"port\":1,"
                        "\"before\":{\"fighters\":1,\"owner\":1,\"mode\":1},"
                        "\"after\":{\"fighters\":0,\"owner\":0,\"mode\":0}}\n",
                    2, "its \"undoes\" names no change of the same record"},
        // Lines no run writes: a record changed that had fighters, and a
        // key given twice, in the line and in its "before".
        DamagedLine{"ForgedBefore",
                    kEntry.substr(0, kEntry.find("\"before\"")) +
                        "\"before\":{\"fighters\":12345,\"owner\":-32768,"
                        "\"mode\":7}" +
                        kEntry.substr(kEntry.find(",\"after\"")) + "\n",
                    1,
                    "its \"before\" has fighters 12345, where a run only "
                    "changes a record with none"},
        DamagedLine{"KeyTwice",
                    kEntry.substr(0, kEntry.size() - 1) +
                        ",\"sector\":107}\n",
                    1, "it gives \"sector\" twice"},
        DamagedLine{"FieldTwice",
                    kEntry.substr(0, kEntry.find("\"before\":{") + 10) +
                        "\"fighters\":5," +
                        kEntry.substr(kEntry.find("\"before\":{") + 10) + "\n",
                    1, "its \"before\" gives \"fighters\" twice"}),
    [](const ::testing::TestParamInfo<DamagedLine>& param_info) {
      return std::string(param_info.param.name);
    });

/// What an editor, a crash or another file leaves in the journal never
/// stops this file's undo.
TEST_F(JournalE2eTest, BlankLinesCrashesAndOtherFilesDamageDoNotStopAnUndo) {
  universe::Bytes data = universe::MakeBareUniverse(5);
  universe::SetSector(data, 106, 31617, 0);
  SetFields(data, 106, kAfter);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), data));
  const std::string journal =
      ChangeLine(1, FilePath(), 106, 31617, kBefore, kAfter) +
      "{\"time\":\"x\",\"file\":\"/srv/other/twdata.dat\",\"sector\":0}\r\n" +
      "{\"time\":\"2026-12-22T0\n" + "\r\n\n";
  ASSERT_TRUE(universe::WriteFile(
      JournalPath().string(), universe::Bytes(journal.begin(), journal.end())));
  const ProcessResult result = Run({"--undo"});
  EXPECT_EQ(result.status, ExitStatus::Exited(0)) << result.stderr_bytes;
  EXPECT_EQ(result.stderr_bytes,
            "ramparo: passed over line 3 of the journal " + JournalFullPath() +
                ": a crash cut it short, before any change it could name was "
                "made\n");
  EXPECT_EQ(FieldsOf(universe::ReadFile(DataPath().string()), 106), kBefore);
}

TEST_F(JournalE2eTest, ADryRunMakesNoJournalAndAppendsToNone) {
  const universe::Bytes before = universe::MakeSampleUniverse(19);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  EXPECT_EQ(Run({"--dry-run", "/F250"}).status, ExitStatus::Exited(0));
  // Checked before the real run below, which does create the journal; afterwards its absence could
  // no longer be seen.
  EXPECT_FALSE(fs::exists(JournalPath()));
  ASSERT_EQ(Run({"/F250"}).status, ExitStatus::Exited(0));
  const std::string journal = ReadText(JournalPath());
  // The second half: with a journal already there, a dry run must leave its bytes as they are.
  EXPECT_EQ(Run({"--dry-run", "/F250"}).status, ExitStatus::Exited(0));
  EXPECT_EQ(ReadText(JournalPath()), journal);
}

TEST_F(JournalE2eTest, ALineTooLongIsDamageAndIsNeverHeld) {
  if (kTransferCountsAreChecked)
    GTEST_SKIP() << "AddressSanitizer's shadow memory needs more room";
  ASSERT_TRUE(universe::WriteFile(DataPath().string(),
                                  universe::MakeSampleUniverse(19)));
  {
    std::ofstream out(JournalPath(), std::ios::binary);
    out << ChangeLine(1, FilePath(), 106, 31617, kBefore, kAfter) << "{\"x\":\"";
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 300; ++i) out << block;
    out << "\"}\n";
  }
  // Within 64 MB of memory in all: the line is passed a piece at a time.
  Command command = RamparoAtFrozenTime({"--undo", Journal()}, kMidnight);
  command.wrapper.insert(command.wrapper.begin(),
                         {"/bin/sh", "-c", "ulimit -v 65536 && exec \"$@\"", "sh"});
  const ProcessResult result = RunRedirected(command, output_.path());
  EXPECT_EQ(result.status, ExitStatus::Exited(75)) << result.stderr_bytes;
  EXPECT_THAT(result.stderr_bytes,
              HasSubstr("line 2 of the journal " + JournalFullPath() +
                        " is not a journal entry: it is longer than 16 KB, "
                        "which no journal line is; nothing was undone"));
}

/// Named by its folder's canonical path, however the folder was named.
TEST_F(JournalE2eTest, AMissingJournalIsSaidAndNotMade) {
  ASSERT_TRUE(universe::WriteFile(DataPath().string(),
                                  universe::MakeSampleUniverse(19)));
  fs::create_directory_symlink(journal_dir_.path(), scratch_.path() / "logs");
  for (const std::string& journal :
       {JournalPath().string(), (scratch_.path() / "logs/changes.log").string(),
        std::string("./logs/changes.log")}) {
    SCOPED_TRACE(journal);
    const ProcessResult result = RunRedirected(
        RamparoAtFrozenTime({"--undo", "--journal=" + journal}, kMidnight),
        output_.path());
    EXPECT_EQ(result.status, ExitStatus::Exited(1));
    EXPECT_EQ(result.stdout_bytes,
              "The journal " +
                  (fs::canonical(journal_dir_.path()) / "changes.log").string() +
                  " does not exist; nothing was undone.\r\n");
    EXPECT_FALSE(fs::exists(JournalPath()));
  }
}

/// A FIFO in the journal's place is neither written nor read, and the JSON
/// cause says why, as standard error does.
TEST_F(JournalE2eTest, AJournalThatIsNoRegularFileIsRefusedWithItsReason) {
  const universe::Bytes before = universe::MakeSampleUniverse(19);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  ASSERT_EQ(mkfifo(JournalPath().c_str(), 0600), 0);
  const std::string cause =
      "ramparo: cannot use the journal " + JournalFullPath() +
      ": it is not a regular file; nothing was ";
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--json", "/F250"},
                                             {"--json", "--undo"}}) {
    SCOPED_TRACE(arguments.back());
    const ProcessResult result = Run(arguments);
    EXPECT_EQ(result.status, ExitStatus::Exited(75));
    EXPECT_EQ(result.stderr_bytes,
              cause + (arguments.back() == "--undo" ? "undone\n" : "written\n"));
    const std::optional<JsonValue> object = ParseJson(result.stdout_bytes);
    ASSERT_TRUE(object) << result.stdout_bytes;
    const JsonValue& error_cause = (*object)["error"]["cause"];
    EXPECT_EQ(error_cause["path"].text, JournalFullPath());
    EXPECT_EQ(error_cause["reason"].text, "it is not a regular file");
    EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), before), "");
    EXPECT_TRUE(fs::is_fifo(JournalPath()));
  }
}

/// The journal may not be twdata.dat, nor the file that standard output or
/// standard error goes to: refused before anything is opened for writing,
/// a dry run too.
TEST_F(JournalE2eTest, AJournalThatIsTwdataDatOrTheLogIsRefused) {
  const universe::Bytes before = universe::MakeSampleUniverse(19);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  const fs::path log = output_.path() / "stdout";
  ASSERT_TRUE(universe::WriteFile(log.string(), {}));
  const std::string output_folder = fs::canonical(output_.path()).string();
  const fs::path errors = output_.path() / "stderr";
  struct Refusal {
    std::vector<std::string> arguments;
    std::string message;
    /// Where standard error goes: "" for the harness, or this file.
    std::string stderr_file = "";
  };
  const std::vector<Refusal> refusals = {
      {{"--journal=twdata.dat", "/F250"},
       "ramparo: the journal " + FilePath() +
           " is twdata.dat itself; give the journal a file of its own\n"},
      {{"--journal=twdata.dat", "--undo"},
       "ramparo: the journal " + FilePath() +
           " is twdata.dat itself; give the journal a file of its own\n"},
      {{"--journal=" + log.string(), "/F250"},
       "ramparo: the journal " + fs::canonical(log).string() +
           " is the file that standard output goes to; keep the journal and "
           "the log in different files\n"},
      {{"--journal=" + errors.string(), "/F250"},
       "ramparo: the journal " + output_folder +
           "/stderr is the file that standard error goes to; keep the "
           "journal and the log in different files\n",
       errors.string()},
  };
  for (const Refusal& refusal : refusals) {
    for (const bool dry : {false, true}) {
      std::vector<std::string> arguments = refusal.arguments;
      if (dry) arguments.push_back("--dry-run");
      SCOPED_TRACE(arguments.front() + (dry ? " dry" : ""));
      Command command = RamparoAtFrozenTime(arguments, kMidnight);
      if (!refusal.stderr_file.empty()) {
        ASSERT_TRUE(universe::WriteFile(refusal.stderr_file, {}));
        command.wrapper.insert(command.wrapper.begin(),
                               {"/bin/sh", "-c", "exec \"$@\" 2>>\"$0\"",
                                refusal.stderr_file});
      }
      const ProcessResult result = RunRedirected(command, output_.path());
      EXPECT_EQ(result.status, ExitStatus::Exited(2));
      EXPECT_EQ(refusal.stderr_file.empty() ? result.stderr_bytes
                                            : ReadText(refusal.stderr_file),
                refusal.message + "Try 'ramparo --help'.\n");
      EXPECT_EQ(result.stdout_bytes, "");
      EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), before),
                "");
    }
  }
  EXPECT_EQ(ReadText(log), "");

  // A name of the same length beside it is a journal of its own.
  const ProcessResult beside = RunRedirected(
      RamparoAtFrozenTime({"--journal=twdata.bak", "/F250"}, kMidnight),
      output_.path());
  EXPECT_EQ(beside.status, ExitStatus::Exited(0)) << beside.stderr_bytes;
  EXPECT_TRUE(fs::is_regular_file(scratch_.path() / "twdata.bak"));
}

/// However twdata.dat is reached, its journal lines are found: the path is
/// canonical, links resolved, and the file's identity goes with it.
TEST_F(JournalE2eTest, AnUndoFindsItsChangeThroughAnyNameOfTheFile) {
  const universe::Bytes before = universe::MakeSampleUniverse(19);
  // The real file has another folder and another name, so a journal that kept the name as given
  // could not pass the check of "file" below.
  const fs::path real_folder = scratch_.path() / "game";
  fs::create_directory(real_folder);
  const fs::path real = real_folder / "data.bin";
  ASSERT_TRUE(universe::WriteFile(real.string(), before));
  // The run goes through a symbolic link in twdata.dat's own name.
  fs::create_symlink(real, DataPath());
  // The run writes through the link, and the journal then names data.bin, the link's target.
  ASSERT_EQ(Run({"/F250"}).status, ExitStatus::Exited(0));
  const std::optional<JsonValue> line = LastLine();
  ASSERT_TRUE(line);
  EXPECT_EQ((*line)["file"].text, fs::canonical(real).string());

  // An undo through a hard link, and one through a linked folder.
  const fs::path other = scratch_.path() / "other";
  fs::create_directory(other);
  // A hard link has nothing to resolve: its canonical path is other/twdata.dat, which the journal
  // never names. The undo can find the change only by the identity, device and inode, which both
  // names share.
  fs::create_hard_link(real, other / "twdata.dat");
  fs::create_directory_symlink(other, scratch_.path() / "linked");
  for (const std::string& folder : {other.string(),
                                    (scratch_.path() / "linked").string()}) {
    SCOPED_TRACE(folder);
    // Dry runs, so that the one change stays open for both folders and for the real undo after
    // them.
    const ProcessResult probe = Run({"--undo", "--dry-run", "-C", folder});
    EXPECT_EQ(probe.status, ExitStatus::Exited(0)) << probe.stdout_bytes;
  }
  ASSERT_EQ(Run({"--undo", "-C", other.string()}).status,
            ExitStatus::Exited(0));
  // Read under the first name although the undo went through the second: they agree because the
  // undo wrote into the file. A new file put in place of the hard link would have left data.bin as
  // the run made it.
  EXPECT_EQ(Differences(universe::ReadFile(real.string()), before), "");
}

/// A journal the run cannot have, and what both the run and its dry run
/// meet then.
struct JournalPlace {
  const char* name;
  // In the first two the folder refuses a new file, by its mode or by its mount; in the third the
  // journal exists and refuses writing; in the fourth it is a link whose target does not exist.
  enum class Setup {
    kClosedFolder,
    kReadOnlyMount,
    kReadOnlyJournal,
    kDanglingLink,
  } setup;
  int status;
  const char* cause;  ///< standard error, as a pattern
};

void PrintTo(const JournalPlace& c, std::ostream* out) { *out << c.name; }

class JournalPlaceE2eTest : public JournalE2eTest,
                            public ::testing::WithParamInterface<JournalPlace> {
};

// Both forms must end with the same status and the same message, so that a dry run can be relied
// on to foretell whether the journal will be a problem.
TEST_P(JournalPlaceE2eTest, ADryRunEndsAsTheRunWould) {
  const JournalPlace& c = GetParam();
  const universe::Bytes before = universe::MakeSampleUniverse(19);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  const fs::path folder = scratch_.path() / "logs";
  fs::create_directory(folder);
  const fs::path journal = folder / "j.log";
  if (c.setup == JournalPlace::Setup::kReadOnlyJournal) {
    ASSERT_TRUE(universe::WriteFile(journal.string(), {}));
  }
  if (c.setup == JournalPlace::Setup::kDanglingLink)
    fs::create_symlink(folder / "elsewhere.log", journal);
  // Left without arguments, since each turn of the loop below adds them to a copy of its own.
  Command tool = RamparoAtFrozenTime({}, kMidnight);
  std::vector<std::string> outer;
  if (c.setup == JournalPlace::Setup::kReadOnlyMount) {
    // The folder mounted read-only in a namespace of the run's own.
    if (system("unshare -rm true >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "unshare cannot make a mount namespace here";
    // Binds the folder onto itself so that it becomes a mount that can be set read-only on its
    // own. "sh" fills $0 and the folder is $1; after `shift`, "$@" is the tool's command. The &&
    // chain keeps the tool from running if a mount step fails.
    outer = {"unshare", "-rm", "sh", "-c",
             "mount --bind \"$1\" \"$1\" && mount -o remount,ro,bind "
             "\"$1\" && shift && exec \"$@\"",
             "sh", folder.string()};
  } else if (geteuid() == 0) {
    // Root writes any file: its run becomes nobody's.
    if (const std::optional<std::string> cannot =
            ReadyForNobody(tool, scratch_.path(), {DataPath(), folder}))
      GTEST_SKIP() << "cannot run as nobody: " << *cannot;
    // File modes do not hold root back, so without this the rows about permissions would let the
    // journal be written and fail.
    outer = AsNobody();
  }
  tool.wrapper.insert(tool.wrapper.begin(), outer.begin(), outer.end());
  // Entered and read by anyone, written by none.
  constexpr fs::perms kReadOnly =
      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  // On a folder this is the right to reach what is inside. With it kept, the run fails on creating
  // the journal and not on looking it up, and the check for the journal afterwards can still see
  // into the folder.
  constexpr fs::perms kExec =
      fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  if (c.setup == JournalPlace::Setup::kClosedFolder)
    fs::permissions(folder, kReadOnly | kExec);
  if (c.setup == JournalPlace::Setup::kReadOnlyJournal)
    fs::permissions(journal, kReadOnly);
  // The dry run goes first, so it meets the place before a real run could have changed anything
  // there.
  for (const bool dry : {true, false}) {
    SCOPED_TRACE(dry ? "dry run" : "run");
    Command command = tool;
    command.argv.insert(command.argv.end(),
                        {"/F250", "--journal=" + journal.string()});
    if (dry) command.argv.push_back("--dry-run");
    const ProcessResult result = RunRedirected(command, output_.path());
    EXPECT_EQ(result.status, ExitStatus::Exited(c.status))
        << result.stderr_bytes;
    EXPECT_THAT(result.stderr_bytes, MatchesRegex(c.cause));
    EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), before),
              "");
  }
  // The read-only journal was made by the test and so exists. In the other cases none may have
  // appeared; fs::exists follows links, so for the dangling one this asks about its target.
  if (c.setup != JournalPlace::Setup::kReadOnlyJournal) {
    EXPECT_FALSE(fs::exists(journal));
  }
  EXPECT_FALSE(fs::exists(folder / "elsewhere.log"));
}

INSTANTIATE_TEST_SUITE_P(
    Places, JournalPlaceE2eTest,
    ::testing::Values(
        JournalPlace{"AFolderThatMayNotBeWritten",
                     JournalPlace::Setup::kClosedFolder, 75,
                     "ramparo: cannot create the journal .*/logs/j\\.log: "
                     "Permission denied \\(EACCES\\); nothing was written\n"},
        JournalPlace{"AFolderOnAReadOnlyMount",
                     JournalPlace::Setup::kReadOnlyMount, 70,
                     "ramparo: cannot create the journal .*/logs/j\\.log: "
                     "Read-only file system \\(EROFS\\); nothing was "
                     "written\n"},
        // Its target is never made: the run would not hang on it either.
        JournalPlace{"ALinkThatLeadsNowhere", JournalPlace::Setup::kDanglingLink,
                     75,
                     "ramparo: cannot create the journal .*/logs/j\\.log: it is "
                     "a symbolic link to a file that is not there; nothing was "
                     "written\n"},
        JournalPlace{"AJournalThatMayNotBeWritten",
                     JournalPlace::Setup::kReadOnlyJournal, 75,
                     "ramparo: cannot open the journal .*/logs/j\\.log: "
                     "Permission denied \\(EACCES\\); nothing was written\n"}),
    [](const ::testing::TestParamInfo<JournalPlace>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace ramparo::e2e
