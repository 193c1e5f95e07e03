// Many runs on one twdata.dat at the same moment: with the clock frozen
// they all draw the same sectors in the same order, so they race for the
// same records, and only the record lock keeps two of them from claiming
// one sector.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/expected_output.h"
#include "e2e/json_value.h"
#include "e2e/run_process.h"
#include "universe.h"

namespace ramparo::e2e {
namespace {

namespace fs = std::filesystem;


constexpr int kRuns = 40;
constexpr int kQualifying = 60;

struct Child {
  pid_t pid = -1;
  int exec_error_fd = -1;
  fs::path stdout_path;
  fs::path stderr_path;
  std::optional<ExitStatus> status;
};

/// Forks every child first; each blocks on `gate` until the parent closes
/// its end, so that all of them exec at the same moment.
std::vector<Child> StartAllAtOnce(const Command& command, int count,
                                  const fs::path& output_dir) {
  const internal::PreparedExec exec(command, {});
  int gate[2];
  internal::MakeCloseOnExecPipe(gate);
  const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::vector<Child> children(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Child& child = children[static_cast<std::size_t>(i)];
    child.stdout_path = output_dir / ("stdout." + std::to_string(i));
    child.stderr_path = output_dir / ("stderr." + std::to_string(i));
    const int out = open(child.stdout_path.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(child.stderr_path.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int error_pipe[2];
    internal::MakeCloseOnExecPipe(error_pipe);
    child.pid = fork();
    if (child.pid == 0) {
      setsid();
      dup2(null_fd, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      close(gate[1]);
      char byte;
      while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
      }
      exec.ExecInChild(error_pipe[1]);
    }
    close(out);
    close(err);
    close(error_pipe[1]);
    child.exec_error_fd = error_pipe[0];
  }
  close(null_fd);
  close(gate[1]);  // the release: every child's read ends now
  close(gate[0]);
  return children;
}

/// Waits for every child, killing all that still run at `deadline`.
void WaitForAll(std::vector<Child>& children,
                std::chrono::steady_clock::time_point deadline) {
  for (Child& child : children) {
    EXPECT_EQ(internal::PreparedExec::ReadExecError(child.exec_error_fd), 0);
    close(child.exec_error_fd);
  }
  std::size_t left = children.size();
  while (left > 0) {
    for (Child& child : children) {
      if (child.status) continue;
      int wait_status = 0;
      if (waitpid(child.pid, &wait_status, WNOHANG) == child.pid) {
        child.status = internal::DecodeWaitStatus(wait_status);
        --left;
      }
    }
    if (left == 0) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      for (Child& child : children) {
        if (child.status) continue;
        kill(-child.pid, SIGKILL);
        kill(child.pid, SIGKILL);
        int wait_status = 0;
        waitpid(child.pid, &wait_status, 0);
        child.status = ExitStatus{ExitStatus::Kind::kTimedOut, 0};
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class ConcurrencyE2eTest : public E2eTest {};

TEST_F(ConcurrencyE2eTest, SimultaneousRunsNeverClaimTheSameSector) {
  // Every run draws the same sectors in the same order and seeds its count
  // from the same instant: only the lock tells them apart.
  const Command command = RamparoAtFrozenTime({"/F-9"});

  universe::Bytes before = universe::MakeBareUniverse(40);
  std::map<int, int16_t> port_of;  // the qualifying sectors
  for (int k = 1; k <= kQualifying; ++k) {
    const int sector = 16 * k;
    port_of[sector] = static_cast<int16_t>(1000 + k);
    universe::SetSector(before, sector, port_of[sector], 0);
    universe::SetSector(before, sector + 8, static_cast<int16_t>(2000 + k),
                        static_cast<int16_t>(k));  // defended
  }
  const fs::path data_path = scratch_.path() / "twdata.dat";
  ASSERT_TRUE(universe::WriteFile(data_path.string(), before));

  ScratchDirectory output_dir;
  std::vector<Child> children =
      StartAllAtOnce(command, kRuns, output_dir.path());
  // Only a net against runs that hang; together they take well under a
  // second.
  WaitForAll(children,
             std::chrono::steady_clock::now() + std::chrono::seconds(120));

  const std::regex report(
      "Sector  ([0-9]+) Targetted for Port Toll Fighters\r\n"
      "(-[1-9])  Fighters Defending Port  ([0-9]+) \r\n"
      "\r\n"
      "Done! \r\n$");
  std::map<int, int> claims;  // sector -> how many runs claimed it
  universe::Bytes expected = before;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const Child& child = children[i];
    SCOPED_TRACE("run " + std::to_string(i));
    EXPECT_EQ(child.status, ExitStatus::Exited(0));
    // A run that found a record claimed by another waited, and said so:
    // nothing else is told.
    EXPECT_TRUE(std::regex_match(
        ReadText(child.stderr_path),
        std::regex("(ramparo: sector [0-9]+'s record is locked by another "
                   "program; waiting up to 5 s\n)*")))
        << ReadText(child.stderr_path);
    const std::string output = ReadText(child.stdout_path);
    std::smatch match;
    if (!std::regex_search(output, match, report)) {
      ADD_FAILURE() << "no report of a placement in:\n" << output;
      continue;
    }
    const int sector = std::stoi(match[1]);
    const auto count = static_cast<int16_t>(std::stoi(match[2]));
    ASSERT_EQ(port_of.count(sector), 1u) << "sector " << sector;
    EXPECT_EQ(std::stoi(match[3]), port_of[sector]);
    ++claims[sector];
    universe::SetField(expected, sector, kFighterCountOffset, count);
    universe::SetField(expected, sector, kFighterOwnerOffset,
                       static_cast<int16_t>(port_of[sector] + 1151));
    universe::SetField(expected, sector, kFighterModeOffset, 1);
  }
  for (const auto& [sector, runs] : claims)
    EXPECT_EQ(runs, 1) << "sector " << sector << " was claimed " << runs
                       << " times";
  EXPECT_EQ(claims.size(), static_cast<std::size_t>(kRuns));

  // The reported counts are in the file, and nothing else changed: the
  // other qualifying sectors still have no fighters.
  const universe::Bytes after = universe::ReadFile(data_path.string());
  ASSERT_EQ(after.size(), before.size());
  int unclaimed_untouched = 0;
  for (const auto& [sector, port] : port_of) {
    if (claims.count(sector) != 0) continue;
    if (universe::GetField(after, sector, kFighterCountOffset) == 0 &&
        universe::GetField(after, sector, kPortNumberOffset) == port)
      ++unclaimed_untouched;
  }
  EXPECT_EQ(unclaimed_untouched, kQualifying - kRuns);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < after.size(); ++i)
    if (after[i] != expected[i]) ++differing;
  EXPECT_EQ(differing, 0u) << "bytes other than the reported ones changed";
}

TEST_F(ConcurrencyE2eTest, SimultaneousJournalledRunsWriteWholeLinesAndUndo) {
  constexpr int kJournalled = 20;
  ScratchDirectory journal_dir;
  const std::string journal = (journal_dir.path() / "changes.log").string();
  const Command command =
      RamparoAtFrozenTime({"/F-9", "--journal=" + journal});

  universe::Bytes before = universe::MakeBareUniverse(41);
  for (int k = 1; k <= kQualifying; ++k)
    universe::SetSector(before, 16 * k, static_cast<int16_t>(1000 + k), 0);
  const fs::path data_path = scratch_.path() / "twdata.dat";
  ASSERT_TRUE(universe::WriteFile(data_path.string(), before));

  ScratchDirectory output_dir;
  std::vector<Child> children =
      StartAllAtOnce(command, kJournalled, output_dir.path());
  WaitForAll(children,
             std::chrono::steady_clock::now() + std::chrono::seconds(120));
  for (const Child& child : children)
    EXPECT_EQ(child.status, ExitStatus::Exited(0));

  // One whole line a run, each for a sector of its own, each what the file
  // holds.
  std::istringstream lines(ReadText(journal));
  std::map<int, int> sectors;
  const universe::Bytes after = universe::ReadFile(data_path.string());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    const std::optional<JsonValue> entry = ParseJson(line);
    ASSERT_TRUE(entry) << "not one JSON object: " << line;
    const int sector = static_cast<int>((*entry)["sector"].number);
    ++sectors[sector];
    EXPECT_EQ((*entry)["after"]["fighters"].number,
              universe::GetField(after, sector, kFighterCountOffset));
  }
  EXPECT_EQ(count, kJournalled);
  EXPECT_EQ(sectors.size(), static_cast<std::size_t>(kJournalled));

  // Undone one after the other, they give the file back.
  Command undo = RamparoAtFrozenTime({"--undo", "--journal=" + journal});
  for (int i = 0; i < kJournalled; ++i) {
    const ProcessResult result = RunRedirected(undo, output_dir.path());
    ASSERT_EQ(result.status, ExitStatus::Exited(0)) << result.stderr_bytes;
  }
  EXPECT_TRUE(universe::ReadFile(data_path.string()) == before)
      << "the undos did not give the file back";
}

}  // namespace
}  // namespace ramparo::e2e
