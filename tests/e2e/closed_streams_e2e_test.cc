// A run started with standard input, output or error closed, as a cron job
// or a careless script may start it: nothing it writes to those streams
// reaches twdata.dat or the journal, which a file opened later would
// otherwise be given in the stream's place. Each row closes some of the
// three; a record held locked meanwhile makes the run announce its wait
// on standard error and then fail, the moment a stray write would do harm.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/expected_output.h"
#include "e2e/real_faults.h"
#include "e2e/run_process.h"
#include "universe.h"

namespace ramparo::e2e {
namespace {

namespace fs = std::filesystem;

/// At noon the first draw is sector 551.
constexpr int kSector = 551;

struct ClosedStreams {
  const char* name;
  /// The shell's redirections that close them.
  const char* closing;
};

void PrintTo(const ClosedStreams& c, std::ostream* out) { *out << c.name; }

const ClosedStreams kClosedStreams[] = {
    {"Input", "<&-"},
    {"Output", ">&-"},
    {"Error", "2>&-"},
    {"InputAndOutput", "<&- >&-"},
    {"InputAndError", "<&- 2>&-"},
    {"OutputAndError", ">&- 2>&-"},
    {"AllThree", "<&- >&- 2>&-"},
};

class ClosedStreamsE2eTest
    : public E2eTest,
      public ::testing::WithParamInterface<ClosedStreams> {
 protected:
  fs::path DataPath() const { return scratch_.path() / "twdata.dat"; }
  fs::path JournalPath() const { return scratch_.path() / "changes.log"; }

  void SetUp() override {
    universe::Bytes data = universe::MakeSampleUniverse(kSector);
    universe::SetSector(data, kSector, 32000, 0);
    ASSERT_TRUE(universe::WriteFile(DataPath().string(), data));
  }

  /// The tool at noon with `arguments`, the row's streams closed.
  ProcessResult RunClosed(std::vector<std::string> arguments) {
    Command tool = RamparoAtFrozenTime(std::move(arguments), kNoon);
    const std::vector<std::string> closing = {
        "/bin/sh", "-c",
        std::string("exec \"$@\" ") + GetParam().closing, "sh"};
    tool.wrapper.insert(tool.wrapper.begin(), closing.begin(), closing.end());
    return RunRedirected(tool, output_.path());
  }

  /// A journalled run at noon with every stream open: sector 551 changed,
  /// line 1 in the journal.
  void MakeAChange() {
    const ProcessResult made = RunRedirected(
        RamparoAtFrozenTime({"/F250", "--journal=changes.log"}, kNoon),
        output_.path());
    ASSERT_EQ(made.status, ExitStatus::Exited(0)) << made.stderr_bytes;
  }

  /// The run and the undo below, each beside a held lock on the record:
  /// it waits, tells it, and fails with 70, and both files stay byte for
  /// byte as they were.
  void ExpectUntouchedBesideALock(std::vector<std::string> arguments) {
    const universe::Bytes data = universe::ReadFile(DataPath().string());
    const std::string journal = ReadText(JournalPath());
    RecordLock lock(DataPath(), kSector);
    ASSERT_TRUE(lock.held());
    const ProcessResult result = RunClosed(std::move(arguments));
    EXPECT_EQ(result.status, ExitStatus::Exited(70)) << result.stderr_bytes;
    EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), data), "");
    EXPECT_EQ(ReadText(JournalPath()), journal);
  }

  ScratchDirectory output_;
};

TEST_P(ClosedStreamsE2eTest, ARunBesideALockedRecordWritesNoMessageIntoAFile) {
  // A journal that holds another folder's line, so that its bytes are
  // there to be kept.
  {
    ScratchDirectory other;
    fs::copy_file(DataPath(), other.path() / "twdata.dat");
    Command first = RamparoAtFrozenTime(
        {"/F250", "--journal=" + JournalPath().string()}, kNoon);
    first.working_directory = other.path();
    ASSERT_EQ(RunRedirected(first, output_.path()).status,
              ExitStatus::Exited(0));
  }
  ASSERT_FALSE(ReadText(JournalPath()).empty());
  ExpectUntouchedBesideALock({"--wait=0.2", "/F250", "--journal=changes.log"});
  ExpectUntouchedBesideALock({"--wait=0", "/F250"});
}

TEST_P(ClosedStreamsE2eTest, AnUndoBesideALockedRecordWritesNoMessageIntoAFile) {
  MakeAChange();
  ExpectUntouchedBesideALock(
      {"--undo", "--wait=0.2", "--journal=changes.log"});
}

TEST_P(ClosedStreamsE2eTest, AWholeRunChangesOnlyItsRecord) {
  const universe::Bytes before = universe::ReadFile(DataPath().string());
  const ProcessResult result = RunClosed({"--json", "/F250"});
  EXPECT_EQ(result.status, ExitStatus::Exited(0)) << result.stderr_bytes;
  // A closed output went to the null device, which takes every byte: the
  // run reports as if its output went nowhere, and no JSON was lost.
  if (std::string_view(GetParam().closing).find("2>&-") ==
      std::string_view::npos) {
    EXPECT_EQ(result.stderr_bytes, "");
  }
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()),
                        Placed(before, kSector, kNoonCount)),
            "");
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ClosedStreamsE2eTest, ::testing::ValuesIn(kClosedStreams),
    [](const ::testing::TestParamInfo<ClosedStreams>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace ramparo::e2e
