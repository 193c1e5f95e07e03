// The way back after a crash and after two faults in a row, on the real
// binary: a journalled run, and then an undo, killed at every one of its
// system calls in turn leave no changed record without its line, and the
// next undo brings the record back; each call of a run or an undo on
// twdata.dat or the journal, failed in turn, leaves both files as they were
// or the whole change made; a cut-back of the journal that fails is told,
// with the line it left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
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
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

/// At midnight the first draw, sector 764, is the only sector that
/// qualifies in this universe: every run changes it.
constexpr int kSector = 764;

universe::Bytes OneCandidate() {
  universe::Bytes data = universe::MakeBareUniverse(9);
  universe::SetSector(data, kSector, 31617, 0);
  universe::SetSector(data, 358, 12, 0);
  return data;
}

struct Fields {
  int16_t fighters, owner, mode;
  friend bool operator==(const Fields&, const Fields&) = default;
};

Fields FieldsOf(const fs::path& path) {
  const universe::Bytes data = universe::ReadFile(path.string());
  return {universe::GetField(data, kSector, kFighterCountOffset),
          universe::GetField(data, kSector, kFighterOwnerOffset),
          universe::GetField(data, kSector, kFighterModeOffset)};
}

std::ostream& operator<<(std::ostream& out, const Fields& f) {
  return out << f.fighters << ", " << f.owner << ", " << f.mode;
}

/// One system call of a run, as the kill of a sweep names it: its name,
/// and which of the calls of that name it is, from 1.
struct KillPoint {
  std::string call;
  int nth;
};

class CrashE2eTest : public E2eTest {
 protected:
  fs::path DataPath() const { return scratch_.path() / "twdata.dat"; }
  fs::path JournalPath() const { return journal_dir_.path() / "changes.log"; }

  /// The tool at midnight with the journal and `arguments`, straced with
  /// `options` (its log to `log`): strace runs the tool itself, so that its
  /// counts of calls are the tool's alone.
  Command Traced(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& options,
                 const std::string& log = "/dev/null") const {
    Command frozen = RamparoAtFrozenTime(arguments, kMidnight);
    frozen.argv.push_back("--journal=" + JournalPath().string());
    std::vector<std::string> strace_options;
    for (const std::string& entry : frozen.wrapper)
      if (entry.find('=') != std::string::npos)
        strace_options.insert(strace_options.end(), {"-E", entry});
    strace_options.insert(strace_options.end(), options.begin(), options.end());
    Command command = frozen;
    command.wrapper = Strace(strace_options, log);
    return command;
  }

  ProcessResult Plain(std::vector<std::string> arguments) {
    arguments.push_back("--journal=" + JournalPath().string());
    return RunRedirected(RamparoAtFrozenTime(arguments, kMidnight),
                         output_.path());
  }

  /// The calls named in `log` by the tool, each with its count by name;
  /// with `only_naming`, only those whose line holds that text.
  static std::vector<KillPoint> Listed(const std::string& log,
                                       const std::string& only_naming = "") {
    std::vector<KillPoint> points;
    std::map<std::string, int> seen;
    std::ifstream in(log);
    const std::regex call("^(?:[0-9]+ +)?([a-z0-9_]+)\\(");
    for (std::string line; std::getline(in, line);) {
      std::smatch match;
      if (!std::regex_search(line, match, call)) continue;
      const std::string name = match[1];
      const int nth = ++seen[name];
      if (only_naming.empty() || line.find(only_naming) != std::string::npos)
        points.push_back({name, nth});
    }
    return points;
  }

  /// The tool's calls, from its start to its end, as strace logs them.
  std::vector<KillPoint> CallsOf(const std::vector<std::string>& arguments) {
    const std::string log = (output_.path() / "calls.strace").string();
    const ProcessResult result =
        RunRedirected(Traced(arguments, {}, log), output_.path());
    EXPECT_EQ(result.status, ExitStatus::Exited(0)) << result.stderr_bytes;
    std::vector<KillPoint> points = Listed(log);
    // The exec that starts the tool is no place to stop it in.
    if (!points.empty() && points.front().call == "execve")
      points.erase(points.begin());
    return points;
  }

  ScratchDirectory journal_dir_;
  ScratchDirectory output_;
};

/// A command killed at each of its calls: a run into an empty journal, a
/// run that makes the journal, and an undo of a whole run's change.
struct KillSweep {
  const char* name;
  std::vector<std::string> arguments;
  /// The journal as the killed command finds it: none, empty, or with
  /// the line of a whole run.
  enum class Journal { kNone, kEmpty, kPlaced } journal;
};

void PrintTo(const KillSweep& c, std::ostream* out) { *out << c.name; }

class KillSweepE2eTest : public CrashE2eTest,
                         public ::testing::WithParamInterface<KillSweep> {};

TEST_P(KillSweepE2eTest, AKillAtAnyCallLeavesWhatTheNextUndoTakesBack) {
  RAMPARO_NEEDS_STRACE();
  const KillSweep& sweep = GetParam();
  const universe::Bytes before = OneCandidate();
  const Fields as_before = {0, 0, 0};
  const auto reset = [&] {
    ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
    fs::remove(JournalPath());
    if (sweep.journal == KillSweep::Journal::kEmpty) {
      ASSERT_TRUE(universe::WriteFile(JournalPath().string(), {}));
    }
    if (sweep.journal == KillSweep::Journal::kPlaced) {
      ASSERT_EQ(Plain({"/F250"}).status, ExitStatus::Exited(0));
    }
  };
  reset();
  const std::vector<KillPoint> points = CallsOf(sweep.arguments);
  ASSERT_GT(points.size(), 20u);
  for (const KillPoint& point : points) {
    SCOPED_TRACE(std::string(sweep.name) + " killed at " + point.call + " #" +
                 std::to_string(point.nth));
    reset();
    const ProcessResult killed = RunRedirected(
        Traced(sweep.arguments,
               {"-e", "inject=" + point.call + ":signal=SIGKILL:when=" +
                          std::to_string(point.nth)}),
        output_.path());
    EXPECT_EQ(killed.status.kind, ExitStatus::Kind::kSignalled)
        << killed.stderr_bytes;
    // Whatever reached the record, the undo finds its line (a killed
    // undo may have settled it already).
    const ProcessResult undo = Plain({"--undo"});
    EXPECT_TRUE(undo.status == ExitStatus::Exited(0) ||
                undo.status == ExitStatus::Exited(1))
        << undo.stdout_bytes << undo.stderr_bytes;
    EXPECT_EQ(FieldsOf(DataPath()), as_before) << undo.stdout_bytes;
    // Settled: nothing is left, and a run works.
    EXPECT_EQ(Plain({"--undo"}).status, ExitStatus::Exited(1));
    EXPECT_EQ(Plain({"/F250"}).status, ExitStatus::Exited(0));
  }
}

// One test a sweep, so that each has its own net and they run side by side.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, KillSweepE2eTest,
    ::testing::Values(
        KillSweep{"RunIntoAnEmptyJournal", {"/F250"},
                  KillSweep::Journal::kEmpty},
        KillSweep{"RunMakingTheJournal", {"/F250"}, KillSweep::Journal::kNone},
        KillSweep{"UndoOfAWholeRun", {"--undo"}, KillSweep::Journal::kPlaced}),
    [](const ::testing::TestParamInfo<KillSweep>& param_info) {
      return std::string(param_info.param.name);
    });

/// The headline promise, call by call: whichever single call on twdata.dat
/// or the journal fails, a run that ends with any status but 0 leaves both
/// files byte for byte as they were, and one that ends with 0 made exactly
/// its change, and journalled it.
struct FaultSweep {
  const char* name;
  /// The command's own arguments; --journal is added with `journal`.
  std::vector<std::string> arguments;
  bool journal;
  /// Whether the command is an undo of a run made before it.
  bool undo;
};

void PrintTo(const FaultSweep& c, std::ostream* out) { *out << c.name; }

/// One failure to inject: the call, which of the calls of that name it is
/// (from 1), whether it is counted among all the tool's calls of that name
/// rather than only those on the two files, and the error.
struct InjectedFault {
  std::string call;
  int nth;
  bool among_all;
  std::string error;
};

class FaultSweepE2eTest : public CrashE2eTest,
                          public ::testing::WithParamInterface<FaultSweep> {
 protected:
  /// The command at midnight, straced with `options`, its log to `log`.
  Command SweepCommand(const std::vector<std::string>& options,
                       const std::string& log) const {
    const FaultSweep& c = GetParam();
    if (c.journal) return Traced(c.arguments, options, log);
    Command command = RamparoAtFrozenTime(c.arguments, kMidnight);
    std::vector<std::string> strace_options;
    for (const std::string& entry : command.wrapper)
      if (entry.find('=') != std::string::npos)
        strace_options.insert(strace_options.end(), {"-E", entry});
    strace_options.insert(strace_options.end(), options.begin(), options.end());
    command.wrapper = Strace(strace_options, log);
    return command;
  }

  /// strace's -P for each file of the sweep, by its full path.
  std::vector<std::string> OnTheFiles() const {
    std::vector<std::string> options = {
        "-P", (fs::canonical(scratch_.path()) / "twdata.dat").string()};
    if (GetParam().journal)
      options.insert(options.end(), {"-P", fs::canonical(JournalPath()).string()});
    return options;
  }

  /// Every call of a good run on the two files, each failed with EIO, and
  /// those that write or flush with ENOSPC too. The opens name the file
  /// relative to a folder that strace's -P cannot follow: they are counted
  /// among all the tool's opens.
  std::vector<InjectedFault> Faults() {
    const std::string log = (output_.path() / "list.strace").string();
    ProcessResult listed =
        RunRedirected(SweepCommand(OnTheFiles(), log), output_.path());
    EXPECT_EQ(listed.status, ExitStatus::Exited(0)) << listed.stderr_bytes;
    std::vector<InjectedFault> faults;
    for (const KillPoint& point : Listed(log)) {
      faults.push_back({point.call, point.nth, false, "EIO"});
      for (const char* writes :
           {"pwrite64", "write", "fallocate", "fdatasync", "fsync"})
        if (point.call == writes)
          faults.push_back({point.call, point.nth, false, "ENOSPC"});
    }
    Restore();
    listed = RunRedirected(SweepCommand({"-e", "trace=openat"}, log),
                           output_.path());
    EXPECT_EQ(listed.status, ExitStatus::Exited(0)) << listed.stderr_bytes;
    std::vector<std::string> names = {"\"twdata.dat\""};
    if (GetParam().journal) names.push_back(JournalPath().filename().string());
    for (const std::string& name : names)
      for (const KillPoint& point : Listed(log, name))
        faults.push_back({point.call, point.nth, true, "EIO"});
    return faults;
  }

  /// Both files as the command finds them.
  void Restore() {
    ASSERT_TRUE(universe::WriteFile(DataPath().string(), data_));
    ASSERT_TRUE(universe::WriteFile(
        JournalPath().string(), universe::Bytes(journal_.begin(), journal_.end())));
  }

  universe::Bytes data_;
  std::string journal_;
};

TEST_P(FaultSweepE2eTest, AFailedCallLeavesBothFilesAsTheyWereOrTheWholeChange) {
  const FaultSweep& c = GetParam();
  RAMPARO_NEEDS_STRACE();
  const universe::Bytes untouched = OneCandidate();
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), untouched));
  // The journal holds a run and its undo already, or the run to undo.
  ASSERT_TRUE(universe::WriteFile(JournalPath().string(), {}));
  ASSERT_EQ(Plain({"/F250"}).status, ExitStatus::Exited(0));
  const universe::Bytes placed = universe::ReadFile(DataPath().string());
  if (!c.undo) {
    ASSERT_EQ(Plain({"--undo"}).status, ExitStatus::Exited(0));
  }
  data_ = c.undo ? placed : untouched;
  journal_ = ReadText(JournalPath());
  // The run's change: the three fields of its one record.
  EXPECT_EQ(Differences(placed,
                        Placed(untouched, kSector,
                               universe::GetField(placed, kSector,
                                                  kFighterCountOffset))),
            "");
  const universe::Bytes& changed = c.undo ? untouched : placed;

  const std::vector<InjectedFault> faults = Faults();
  ASSERT_GT(faults.size(), 8u);
  int failed = 0;
  for (const InjectedFault& fault : faults) {
    SCOPED_TRACE(fault.call + " #" + std::to_string(fault.nth) +
                 (fault.among_all ? " of all" : " on the files") +
                 " fails with " + fault.error);
    Restore();
    std::vector<std::string> options =
        fault.among_all ? std::vector<std::string>{} : OnTheFiles();
    options.insert(options.end(),
                   {"-e", "inject=" + fault.call + ":error=" + fault.error +
                              ":when=" + std::to_string(fault.nth)});
    const std::string log = (output_.path() / "inject.strace").string();
    const ProcessResult result =
        RunRedirected(SweepCommand(options, log), output_.path());
    ASSERT_EQ(result.status.kind, ExitStatus::Kind::kExited)
        << result.status.Describe();
    EXPECT_THAT(ReadText(log), HasSubstr("(INJECTED)"));
    const std::string journal = ReadText(JournalPath());
    if (result.status.value != 0) {
      ++failed;
      EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), data_), "")
          << "exit " << result.status.value << ": " << result.stderr_bytes;
      EXPECT_EQ(journal, journal_) << result.stderr_bytes;
      continue;
    }
    EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), changed),
              "")
        << result.stderr_bytes;
    if (!c.journal) {
      EXPECT_EQ(journal, journal_);
      continue;
    }
    // One whole line more, the change's.
    ASSERT_TRUE(journal.starts_with(journal_)) << journal;
    const std::string line = journal.substr(journal_.size());
    ASSERT_TRUE(line.ends_with('\n')) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    const std::optional<JsonValue> entry = ParseJson(line);
    ASSERT_TRUE(entry) << line;
    EXPECT_EQ((*entry)["result"].text, c.undo ? "undone" : "done");
  }
  EXPECT_GT(failed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachCallFails, FaultSweepE2eTest,
    ::testing::Values(FaultSweep{"Run", {"/F250"}, false, false},
                      FaultSweep{"JournalledRun", {"/F250"}, true, false},
                      FaultSweep{"Undo", {"--undo"}, true, true}),
    [](const ::testing::TestParamInfo<FaultSweep>& param_info) {
      return std::string(param_info.param.name);
    });

/// Two faults in a row: the change fails, and cutting its line back out of
/// the journal fails too. The journal then tells the truth about the file,
/// and the failure says which line stays.
struct DoubleFault {
  const char* name;
  bool undo;
  /// strace's injections, into twdata.dat's and the journal's calls.
  std::vector<std::string> inject;
  int status;
  const char* cause;  ///< standard error, as a pattern
  /// The key that names the line that stays, or "" when the journal is as
  /// it was.
  const char* json_key;
  int json_line;
  /// The record afterwards: as before the run, or as after it.
  bool record_as_before;
  /// Whether the JSON says the record could not be put back.
  bool put_back_failed = false;
};

void PrintTo(const DoubleFault& c, std::ostream* out) { *out << c.name; }

class DoubleFaultE2eTest : public CrashE2eTest,
                           public ::testing::WithParamInterface<DoubleFault> {};

TEST_P(DoubleFaultE2eTest, TheLineLeftIsNamedAndTellsTheTruth) {
  const DoubleFault& c = GetParam();
  RAMPARO_NEEDS_STRACE();
  const universe::Bytes before = OneCandidate();
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  ASSERT_TRUE(universe::WriteFile(JournalPath().string(), {}));
  if (c.undo) {
    ASSERT_EQ(Plain({"/F250"}).status, ExitStatus::Exited(0));
  }
  const Fields as_before{0, 0, 0};
  std::vector<std::string> options = {
      "-P", (fs::canonical(scratch_.path()) / "twdata.dat").string(), "-P",
      fs::canonical(JournalPath()).string()};
  for (const std::string& injection : c.inject)
    options.insert(options.end(), {"-e", "inject=" + injection});
  std::vector<std::string> arguments = {c.undo ? "--undo" : "/F250", "--json"};
  const std::string journal = ReadText(JournalPath());
  const ProcessResult result =
      RunRedirected(Traced(arguments, options), output_.path());
  EXPECT_EQ(result.status, ExitStatus::Exited(c.status));
  const std::optional<JsonValue> json = ParseJson(result.stdout_bytes);
  ASSERT_TRUE(json) << result.stdout_bytes;
  EXPECT_EQ(json->Has("put_back_failed"), c.put_back_failed)
      << result.stdout_bytes;
  if (*c.json_key != '\0') {
    EXPECT_EQ((*json)[c.json_key].number, c.json_line) << result.stdout_bytes;
  } else {
    EXPECT_FALSE(json->Has("journal_line_left") ||
                 json->Has("journal_line_kept"))
        << result.stdout_bytes;
    EXPECT_EQ(ReadText(JournalPath()), journal);
  }
  // The text of the cause goes to standard error without --json.
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  ASSERT_TRUE(universe::WriteFile(JournalPath().string(), {}));
  if (c.undo) {
    ASSERT_EQ(Plain({"/F250"}).status, ExitStatus::Exited(0));
  }
  const Fields start = FieldsOf(DataPath());
  const ProcessResult told =
      RunRedirected(Traced({c.undo ? "--undo" : "/F250"}, options),
                    output_.path());
  EXPECT_THAT(told.stderr_bytes, MatchesRegex(c.cause));
  // Otherwise the record holds the run's change: kept, as the JSON's "now"
  // says, or put back as it was before the undo.
  const Fields now =
      json->Has("now")
          ? Fields{static_cast<int16_t>((*json)["now"]["fighters"].number),
                   static_cast<int16_t>((*json)["now"]["owner"].number),
                   static_cast<int16_t>((*json)["now"]["mode"].number)}
          : start;
  EXPECT_EQ(FieldsOf(DataPath()), c.record_as_before ? as_before : now);
  if (!c.record_as_before) {
    EXPECT_EQ(now.mode, 1);
  }
  // What the journal holds agrees with the file: the next undo ends with
  // the record as before the run.
  const ProcessResult undo = Plain({"--undo"});
  EXPECT_TRUE(undo.status == ExitStatus::Exited(0) ||
              undo.status == ExitStatus::Exited(1))
      << undo.stderr_bytes;
  EXPECT_EQ(FieldsOf(DataPath()), as_before) << undo.stdout_bytes;
}

INSTANTIATE_TEST_SUITE_P(
    CutBackFails, DoubleFaultE2eTest,
    ::testing::Values(
        // One fault alone: the record goes back, and so does its line.
        DoubleFault{"RunsRecordFlushAlone", false, {"fdatasync:error=EIO:when=2"},
                    57,
                    "ramparo: cannot flush /.*/twdata\\.dat: Input/output "
                    "error \\(EIO\\); sector 764's record was put back as it "
                    "was\n",
                    "", 0, true},
        // The undo's line fails: the put-back is put back, the line cut.
        DoubleFault{"UndosLineFlushAlone", true, {"fdatasync:error=EIO:when=2"},
                    57,
                    "ramparo: cannot flush the journal /.*/changes\\.log: "
                    "Input/output error \\(EIO\\); sector 764's record was put "
                    "back as it was\n",
                    "", 0, false},
        // The record's flush fails and it goes back; the line cannot be cut,
        // and names a change that is not in the file.
        DoubleFault{"RunsRecordFlush", false,
                    {"fdatasync:error=EIO:when=2", "ftruncate:error=EIO"}, 57,
                    "ramparo: cannot flush /.*/twdata\\.dat: Input/output "
                    "error \\(EIO\\); sector 764's record was put back as it "
                    "was; but line 1 could not be taken back out of the "
                    "journal /.*/changes\\.log: Input/output error \\(EIO\\); "
                    "it names a change that is not in the file, which --undo "
                    "will find as it was\n",
                    "journal_line_left", 1, true},
        // The journal's own flush fails, and so does its cut.
        DoubleFault{"RunsLineFlush", false,
                    {"fdatasync:error=EIO:when=1", "ftruncate:error=EIO"}, 57,
                    "ramparo: cannot flush the journal /.*/changes\\.log: "
                    "Input/output error \\(EIO\\); nothing was written; but "
                    "line 1 could not be taken back out of the journal "
                    "/.*/changes\\.log: Input/output error \\(EIO\\); it names "
                    "a change that is not in the file, which --undo will find "
                    "as it was\n",
                    "journal_line_left", 1, true},
        // The record cannot be put back either: the line stays, true.
        DoubleFault{"RunsRecordAndItsPutBack", false,
                    {"fdatasync:error=EIO:when=2", "pwrite64:error=EIO:when=3"},
                    57,
                    "ramparo: cannot flush /.*/twdata\\.dat: Input/output "
                    "error \\(EIO\\); and sector 764's record could not be put "
                    "back: it now holds fighters [0-9]+, owner -32768, mode "
                    "1, where it held fighters 0, owner 0, mode 0; its line 1 "
                    "stays in the journal /.*/changes\\.log, so that --undo "
                    "can put it back\n",
                    "journal_line_kept", 1, false, true},
        // The put-back is written, but its flush fails: it may not last a
        // power cut, so the line stays, and both faults are told.
        DoubleFault{"RunsRecordFlushAndThePutBacksFlush", false,
                    {"fdatasync:error=EIO:when=2..3"}, 57,
                    "ramparo: cannot flush /.*/twdata\\.dat: Input/output "
                    "error \\(EIO\\); and sector 764's record's put-back "
                    "could not be flushed: Input/output error \\(EIO\\); it "
                    "holds fighters 0, owner 0, mode 0 again, but a power cut "
                    "may leave it as the change left it; its line 1 stays in "
                    "the journal /.*/changes\\.log, so that --undo can put it "
                    "back\n",
                    "journal_line_kept", 1, true, true},
        // The cut is made, but its flush fails: the line may come back
        // after a power cut, and is told as left.
        DoubleFault{"RunsRecordFlushAndTheCutsFlush", false,
                    {"fdatasync:error=EIO:when=2..4+2"}, 57,
                    "ramparo: cannot flush /.*/twdata\\.dat: Input/output "
                    "error \\(EIO\\); sector 764's record was put back as it "
                    "was; but the cut of line 1 from the journal "
                    "/.*/changes\\.log could not be flushed: Input/output "
                    "error \\(EIO\\); after a power cut it may name a change "
                    "that is not in the file, which --undo will find as it "
                    "was\n",
                    "journal_line_left", 1, true},
        DoubleFault{"RunsLineFlushAndTheCutsFlush", false,
                    {"fdatasync:error=EIO:when=1..2"}, 57,
                    "ramparo: cannot flush the journal /.*/changes\\.log: "
                    "Input/output error \\(EIO\\); nothing was written; but "
                    "the cut of line 1 from the journal /.*/changes\\.log "
                    "could not be flushed: Input/output error \\(EIO\\); after "
                    "a power cut it may name a change that is not in the "
                    "file, which --undo will find as it was\n",
                    "journal_line_left", 1, true},
        // An undo's put-back whose flush fails, and whose going back is
        // not flushed either: the record is not said to be put back.
        DoubleFault{"UndosFlushAndItsGoingBacksFlush", true,
                    {"fdatasync:error=EIO:when=1..2"}, 57,
                    "ramparo: cannot flush /.*/twdata\\.dat: Input/output "
                    "error \\(EIO\\); and sector 764's record's put-back "
                    "could not be flushed: Input/output error \\(EIO\\); it "
                    "holds fighters [0-9]+, owner -32768, mode 1 again, but a "
                    "power cut may leave it as the change left it\n",
                    "", 0, false, true},
        // The undo's line fails after its put-back, which goes back, but
        // that flush fails: told, not said to be put back.
        DoubleFault{"UndosLineFlushAndTheGoingBacksFlush", true,
                    {"fdatasync:error=EIO:when=2..4+2"}, 57,
                    "ramparo: cannot flush the journal /.*/changes\\.log: "
                    "Input/output error \\(EIO\\); and sector 764's record's "
                    "put-back could not be flushed: Input/output error "
                    "\\(EIO\\); it holds fighters [0-9]+, owner -32768, mode 1 "
                    "again, but a power cut may leave it as the change left "
                    "it\n",
                    "", 0, false, true},
        // The undo's line fails after its put-back, and cannot be cut: the
        // put-back stays, as the line says.
        DoubleFault{"UndosLine", true,
                    {"fdatasync:error=EIO:when=2", "ftruncate:error=EIO"}, 57,
                    "ramparo: cannot flush the journal /.*/changes\\.log: "
                    "Input/output error \\(EIO\\); and line 2 could not be "
                    "taken back out of the journal /.*/changes\\.log: "
                    "Input/output error \\(EIO\\); so sector 764's record "
                    "stays as that line says, with fighters 0, owner 0, mode "
                    "0\n",
                    "journal_line_left", 2, true},
        // The same where the cut is made but its flush fails.
        DoubleFault{"UndosLineAndTheCutsFlush", true,
                    {"fdatasync:error=EIO:when=2..3"}, 57,
                    "ramparo: cannot flush the journal /.*/changes\\.log: "
                    "Input/output error \\(EIO\\); and the cut of line 2 from "
                    "the journal /.*/changes\\.log could not be flushed: "
                    "Input/output error \\(EIO\\); so sector 764's record "
                    "stays as that line says, with fighters 0, owner 0, mode "
                    "0\n",
                    "journal_line_left", 2, true}),
    [](const ::testing::TestParamInfo<DoubleFault>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace ramparo::e2e
