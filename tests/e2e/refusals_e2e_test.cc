// Faults that end a run before the record is touched, met for real: a file
// system that gives no record locks (strace's injection into the lock's
// fcntl), a lock refused for another cause, and a journal whose reads fail.
// Each row is run as a run, a dry run, an undo or a history where it
// applies; the exit status, the cause line, and both files byte for byte are
// checked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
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

/// At noon the first draw is sector 551.
constexpr int kSector = 551;

/// How a row is run.
enum class Mode { kRun, kDryRun, kUndo, kHistory };

std::vector<std::string> ArgumentsOf(Mode mode) {
  switch (mode) {
    case Mode::kRun:
      return {"/F250", "--journal=changes.log"};
    case Mode::kDryRun:
      return {"/F250", "--journal=changes.log", "--dry-run"};
    case Mode::kUndo:
      break;
    case Mode::kHistory:
      return {"--history", "--journal=changes.log"};
  }
  return {"--undo", "--journal=changes.log"};
}

const char* NameOf(Mode mode) {
  return mode == Mode::kRun ? "run" : mode == Mode::kDryRun ? "dry run" : "undo";
}

/// A folder with twdata.dat and a journal that already holds a line: for
/// a run, of sector 551's change in another folder; for an undo or a
/// history, of its change here.
class RefusalE2eTest : public E2eTest {
 protected:
  fs::path DataPath() const { return scratch_.path() / "twdata.dat"; }
  fs::path JournalPath() const { return scratch_.path() / "changes.log"; }
  std::string Folder() const { return fs::canonical(scratch_.path()).string(); }

  void Prepare(Mode mode) {
    fs::remove(JournalPath());
    universe::Bytes data = universe::MakeSampleUniverse(kSector);
    universe::SetSector(data, kSector, 32000, 0);
    ASSERT_TRUE(universe::WriteFile(DataPath().string(), data));
    Command first = RamparoAtFrozenTime(
        {"/F250", "--journal=" + JournalPath().string()}, kNoon);
    ScratchDirectory other;
    if (mode == Mode::kRun || mode == Mode::kDryRun) {
      fs::copy_file(DataPath(), other.path() / "twdata.dat");
      first.working_directory = other.path();
    }
    ASSERT_EQ(RunRedirected(first, output_.path()).status,
              ExitStatus::Exited(0));
    data_ = universe::ReadFile(DataPath().string());
    journal_ = ReadText(JournalPath());
    ASSERT_FALSE(journal_.empty());
  }

  /// The tool at noon with `arguments`, strace injecting `injection` into
  /// the calls on `path` only.
  ProcessResult RunInjected(std::vector<std::string> arguments,
                            const fs::path& path,
                            const std::string& injection) {
    Command tool = RamparoAtFrozenTime(std::move(arguments), kNoon);
    const std::vector<std::string> outer = Strace(
        {"-P", fs::canonical(path).string(), "-e", "inject=" + injection});
    tool.wrapper.insert(tool.wrapper.begin(), outer.begin(), outer.end());
    return RunRedirected(tool, output_.path());
  }

  void ExpectUntouched(const std::string& what) const {
    EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), data_), "")
        << what;
    EXPECT_EQ(ReadText(JournalPath()), journal_) << what;
  }

  universe::Bytes data_;
  std::string journal_;
  ScratchDirectory output_;
};

/// A lock refused: by a file system without record locks, or otherwise.
struct LockRefusal {
  const char* name;
  const char* error;
  /// The journal's lock refused, rather than the record's.
  bool journal;
  /// The cause line before "; nothing was …"; "{dir}" is the folder,
  /// "{file}" twdata.dat's full path.
  const char* line;
  /// Whether the line ends "; nothing was written" (or "undone").
  bool tells_nothing_written;
};

void PrintTo(const LockRefusal& c, std::ostream* out) { *out << c.name; }

const LockRefusal kLockRefusals[] = {
    {"NoLockService", "ENOLCK", false,
     "the file system of {dir} gives no record locks (ENOLCK)", true},
    {"LocksNotSupported", "EOPNOTSUPP", false,
     "the file system of {dir} gives no record locks (EOPNOTSUPP)", true},
    {"LocksRefusedAsInvalid", "EINVAL", false,
     "the file system of {dir} gives no record locks (EINVAL)", true},
    {"JournalWithoutLocks", "ENOLCK", true,
     "the file system of {dir} gives no record locks (ENOLCK)", true},
    // Another refusal is told as it is, by its name.
    {"Deadlock", "EDEADLK", false,
     "cannot lock sector 551's record in {file}: Resource deadlock avoided "
     "(EDEADLK)",
     false},
};

std::string Expand(std::string text, const std::string& marker,
                   const std::string& value) {
  if (const std::size_t at = text.find(marker); at != std::string::npos)
    text.replace(at, marker.size(), value);
  return text;
}

class LockRefusalE2eTest
    : public RefusalE2eTest,
      public ::testing::WithParamInterface<LockRefusal> {};

TEST_P(LockRefusalE2eTest, EndsTheRunBeforeTheRecordIsTouched) {
  const LockRefusal& c = GetParam();
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  for (const Mode mode : {Mode::kRun, Mode::kDryRun, Mode::kUndo}) {
    Prepare(mode);
    const ProcessResult result =
        RunInjected(ArgumentsOf(mode), c.journal ? JournalPath() : DataPath(),
                    std::string("fcntl:error=") + c.error);
    EXPECT_EQ(result.status, ExitStatus::Exited(75)) << NameOf(mode);
    std::string line = Expand(Expand(c.line, "{dir}", Folder()), "{file}",
                              (fs::path(Folder()) / "twdata.dat").string());
    if (c.tells_nothing_written)
      line += mode == Mode::kUndo ? "; nothing was undone" : "; nothing was written";
    EXPECT_THAT(result.stderr_bytes, ::testing::EndsWith("ramparo: " + line + "\n"))
        << NameOf(mode);
    ExpectUntouched(NameOf(mode));
  }
}

TEST_P(LockRefusalE2eTest, NamesTheErrorInTheJson) {
  const LockRefusal& c = GetParam();
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  Prepare(Mode::kRun);
  std::vector<std::string> arguments = ArgumentsOf(Mode::kRun);
  arguments.push_back("--json");
  const ProcessResult result =
      RunInjected(arguments, c.journal ? JournalPath() : DataPath(),
                  std::string("fcntl:error=") + c.error);
  EXPECT_EQ(result.status, ExitStatus::Exited(75));
  const std::optional<JsonValue> json = ParseJson(result.stdout_bytes);
  ASSERT_TRUE(json) << result.stdout_bytes;
  const JsonValue& cause = (*json)["error"]["cause"];
  EXPECT_EQ(cause["operation"].text, "lock");
  EXPECT_EQ(cause["os_error"].text, c.error);
  if (c.tells_nothing_written) {
    EXPECT_EQ(cause["reason"].text,
              "the file system of " + Folder() + " gives no record locks");
  }
  ExpectUntouched("json");
}

INSTANTIATE_TEST_SUITE_P(
    RealFaults, LockRefusalE2eTest, ::testing::ValuesIn(kLockRefusals),
    [](const ::testing::TestParamInfo<LockRefusal>& param_info) {
      return std::string(param_info.param.name);
    });

/// A read of the journal that fails: the nth of a run's reads of it (the
/// piece its last line is in, then its last byte), or the first of an
/// undo's or a history's.
struct JournalReadFault {
  const char* name;
  Mode mode;
  int when;
  /// What the cause line says of the files.
  const char* nothing;
};

void PrintTo(const JournalReadFault& c, std::ostream* out) { *out << c.name; }

const JournalReadFault kJournalReadFaults[] = {
    {"TheLastLine", Mode::kRun, 1, "nothing was written"},
    {"TheLastByte", Mode::kRun, 2, "nothing was written"},
    {"AnUndosFirst", Mode::kUndo, 1, "nothing was undone"},
    {"AHistorysFirst", Mode::kHistory, 1, "nothing was written"},
};

class JournalReadFaultE2eTest
    : public RefusalE2eTest,
      public ::testing::WithParamInterface<JournalReadFault> {};

TEST_P(JournalReadFaultE2eTest, EndsTheRunBeforeTheRecordIsTouched) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  const JournalReadFault& c = GetParam();
  Prepare(c.mode);
  const ProcessResult result =
      RunInjected(ArgumentsOf(c.mode), JournalPath(),
                  "pread64:error=EIO:when=" + std::to_string(c.when));
  EXPECT_EQ(result.status, ExitStatus::Exited(57));
  EXPECT_EQ(result.stderr_bytes,
            "ramparo: cannot read the journal " + Folder() +
                "/changes.log: Input/output error (EIO); " + c.nothing + "\n");
  EXPECT_THAT(result.stdout_bytes,
              ::testing::HasSubstr("\r\nDevice I/O error in module RAMPARO"));
  ExpectUntouched(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    RealFaults, JournalReadFaultE2eTest,
    ::testing::ValuesIn(kJournalReadFaults),
    [](const ::testing::TestParamInfo<JournalReadFault>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace ramparo::e2e
