// The headline promise, call by call, in-process over a real folder and
// the real file system: whichever call of a run, a journalled run or an
// undo fails, with whichever fault, a run that ends with any status but 0
// leaves twdata.dat and the journal byte for byte as they were, and one
// that ends with 0 made exactly the change a run without the fault makes,
// and journalled it. The end-to-end sweep does this to the binary through
// strace; this one needs no tracer, and fails every call of the file
// system, the folders' and the streams' too. Two faults in a row as well.
#include <errno.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/os_error_faults.h"
#include "support/faulty_file_system.h"
#include "support/in_process_run.h"
#include "universe.h"

namespace ramparo {
namespace {

namespace fs = std::filesystem;

/// At midnight the first draw, sector 764, is the only sector that
/// qualifies in this universe: every run changes it.
universe::Bytes OneCandidate() {
  universe::Bytes data = universe::MakeBareUniverse(9);
  universe::SetSector(data, 764, 31617, 0);
  universe::SetSector(data, 358, 12, 0);
  return data;
}

struct NamedFault {
  const char* name;
  FaultyFileSystem::Fault fault;
};

const NamedFault kFaults[] = {
    {"EIO", {OsErrorStatus(EIO)}},
    {"ENOSPC", {OsErrorStatus(ENOSPC)}},
    {"EACCES", {OsErrorStatus(EACCES)}},
    {"a short transfer", {IoStatus(), true}},
    // A byte that went is a change too: it goes back.
    {"a one-byte transfer", {IoStatus(), true, 1}},
};

/// One command swept, and the files it finds.
struct Sweep {
  const char* name;
  std::vector<std::string> arguments;
  bool journal;
  /// The journal holds the run's change, which the command undoes.
  bool undoes;
  /// twdata.dat holds the run's change when the command comes.
  bool placed;
};

void PrintTo(const Sweep& sweep, std::ostream* out) { *out << sweep.name; }

/// Where `actual` first differs from `wanted`, or "" where it does not.
std::string Difference(const universe::Bytes& actual,
                       const universe::Bytes& wanted) {
  if (actual == wanted) return "";
  std::size_t at = 0;
  while (at < actual.size() && at < wanted.size() && actual[at] == wanted[at])
    ++at;
  return "byte " + std::to_string(at) + " of " +
         std::to_string(actual.size()) + " differs (wanted " +
         std::to_string(wanted.size()) + " bytes)";
}

/// A scratch folder for twdata.dat and the journal, and the tool run in it.
class InProcessFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / "ramparo-sweep-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = fs::canonical(pattern).string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Data() const { return folder_ + "/twdata.dat"; }
  std::string Journal() const { return folder_ + "/changes.log"; }

  /// The command on `files`, in the test's folder.
  InProcessResult Run(FileSystem& files, std::vector<std::string> arguments,
                      bool journal) const {
    arguments.push_back("-C" + folder_);
    if (journal) arguments.push_back("--journal=" + Journal());
    return RunInProcess(files, arguments);
  }

  /// Both files as they are.
  struct Files {
    universe::Bytes data;
    universe::Bytes journal;
  };
  Files Read() const {
    return {universe::ReadFile(Data()), universe::ReadFile(Journal())};
  }
  void Write(const Files& files) const {
    ASSERT_TRUE(universe::WriteFile(Data(), files.data));
    ASSERT_TRUE(universe::WriteFile(Journal(), files.journal));
  }

  std::string folder_;
  std::unique_ptr<FileSystem> real_ = MakeRealFileSystem();
};

class FaultSweepTest : public InProcessFaultTest,
                       public ::testing::WithParamInterface<Sweep> {};

TEST_P(FaultSweepTest, AFailedCallLeavesBothFilesAsTheyWereOrTheWholeChange) {
  const Sweep& sweep = GetParam();
  // The files as the command finds them: a run made, and undone unless
  // the command undoes it.
  const universe::Bytes untouched = OneCandidate();
  ASSERT_TRUE(universe::WriteFile(Data(), untouched));
  ASSERT_TRUE(universe::WriteFile(Journal(), {}));
  ASSERT_EQ(Run(*real_, {"/F250"}, true).status, 0);
  if (!sweep.undoes) {
    ASSERT_EQ(Run(*real_, {"--undo"}, true).status, 0);
  }
  if (!sweep.placed) {
    ASSERT_TRUE(universe::WriteFile(Data(), untouched));
  }
  const Files before = Read();

  // A run without a fault: its calls, and what it leaves.
  FaultyFileSystem counting(*real_);
  const InProcessResult good = Run(counting, sweep.arguments, sweep.journal);
  ASSERT_EQ(good.status, 0) << good.stderr_bytes;
  const Files changed = Read();
  ASSERT_FALSE(changed.data == before.data &&
               changed.journal == before.journal)
      << "the command changes nothing";
  const std::vector<std::string> calls = counting.calls();
  ASSERT_GE(calls.size(), 10u) << ::testing::PrintToString(calls);

  int failed = 0;
  for (std::size_t nth = 1; nth <= calls.size(); ++nth) {
    for (const NamedFault& named : kFaults) {
      const std::string& call = calls[nth - 1];
      if (named.fault.short_transfer && call.rfind("ReadAt", 0) != 0 &&
          call.rfind("WriteAt", 0) != 0)
        continue;
      SCOPED_TRACE("call " + std::to_string(nth) + ", " + call + ", meets " +
                   named.name);
      Write(before);
      FaultyFileSystem files(*real_);
      files.Fail(static_cast<int>(nth), named.fault);
      const InProcessResult result = Run(files, sweep.arguments, sweep.journal);
      ASSERT_EQ(files.met(), 1u) << "the run took another way";
      const Files after = Read();
      if (result.status != 0) {
        ++failed;
        EXPECT_EQ(Difference(after.data, before.data), "")
            << result.stderr_bytes;
        EXPECT_EQ(Difference(after.journal, before.journal), "")
            << result.stderr_bytes;
        // Never silent: the one line that tells the cause.
        EXPECT_EQ(result.stderr_bytes.rfind("ramparo: ", 0), 0u)
            << "exit " << result.status << ": " << result.stdout_bytes;
        continue;
      }
      EXPECT_EQ(Difference(after.data, changed.data), "")
          << result.stderr_bytes;
      EXPECT_EQ(Difference(after.journal, changed.journal), "")
          << result.stderr_bytes;
    }
  }
  EXPECT_GT(failed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachCallFails, FaultSweepTest,
    ::testing::Values(
        Sweep{"Run", {"/F250"}, false, false, false},
        Sweep{"JournalledRun", {"/F250"}, true, false, false},
        Sweep{"Undo", {"--undo"}, true, true, true},
        // Nothing to write: the line alone settles the change.
        Sweep{"UndoOfARecordAsBefore", {"--undo"}, true, true, false}),
    [](const ::testing::TestParamInfo<Sweep>& param_info) {
      return std::string(param_info.param.name);
    });

/// Two faults in a row: the flush fails, and the put-back after it comes up
/// short. The run must not call the record put back.
TEST_F(InProcessFaultTest, AShortPutBackIsToldAsNone) {
  const universe::Bytes before = OneCandidate();
  ASSERT_TRUE(universe::WriteFile(Data(), before));
  FaultyFileSystem counting(*real_);
  ASSERT_EQ(Run(counting, {"/F250"}, false).status, 0);
  const std::vector<std::string>& calls = counting.calls();
  const auto sync = std::find(calls.begin(), calls.end(), "SyncFile twdata.dat");
  ASSERT_NE(sync, calls.end());
  const int nth = static_cast<int>(sync - calls.begin()) + 1;

  ASSERT_TRUE(universe::WriteFile(Data(), before));
  FaultyFileSystem files(*real_);
  files.Fail(nth, {OsErrorStatus(EIO)});
  files.Fail(nth + 1, {IoStatus(), true});
  const InProcessResult result = Run(files, {"/F250"}, false);
  EXPECT_EQ(files.met(), 2u);
  EXPECT_EQ(files.calls()[static_cast<std::size_t>(nth)], "WriteAt twdata.dat");
  EXPECT_EQ(result.status, 57);
  EXPECT_EQ(result.stderr_bytes,
            "ramparo: cannot flush " + Data() +
                ": Input/output error (EIO); and sector 764's record could "
                "not be put back: it now holds fighters 0, owner 0, mode 1, "
                "where it held fighters 0, owner 0, mode 0\n");
  // Half the fields went back: the count and the owner, not the mode.
  universe::Bytes half = before;
  universe::SetField(half, 764, kFighterModeOffset, 1);
  EXPECT_EQ(Difference(universe::ReadFile(Data()), half), "");
}

}  // namespace
}  // namespace ramparo
