// Runs the real binary as a child process, the way a user's shell would,
// and gives each test a scratch directory to run it in.
#ifndef RAMPARO_TESTS_E2E_RUN_PROCESS_H_
#define RAMPARO_TESTS_E2E_RUN_PROCESS_H_

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/expected_output.h"

namespace ramparo::e2e {

/// How a child process ended.
struct ExitStatus {
  enum class Kind { kExited, kSignalled, kTimedOut };
  Kind kind = Kind::kExited;
  /// The exit status for kExited, the signal number for kSignalled.
  int value = 0;

  static ExitStatus Exited(int code) { return {Kind::kExited, code}; }
  std::string Describe() const;
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
/// So that gtest shows "exit 2" rather than raw bytes.
void PrintTo(const ExitStatus& status, std::ostream* out);

/// What to start and where.
struct Command {
  /// argv[0] is the program; without a '/' it is looked up on PATH.
  std::vector<std::string> argv;
  /// Put in front of argv, e.g. {"strace", "-f"}.
  std::vector<std::string> wrapper;
  /// Added to (or replacing in) the harness's own environment. The
  /// variables that change how the tool looks (TERM, COLORTERM, NO_COLOR,
  /// NO87) start out unset, so the developer's shell cannot leak into a run.
  std::map<std::string, std::string> set_env;
  std::vector<std::string> unset_env;
  /// Empty: the harness's own working directory.
  std::filesystem::path working_directory;
  /// The child's process group is killed after this long. Only a net
  /// against a run that hangs: a run takes milliseconds, and a stalled
  /// machine must not turn a pass into a failure.
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
};

struct ProcessOptions {
  Command command;
  /// Otherwise standard input is the harness's own.
  bool stdin_from_null = true;
  /// Standard output goes to this file (created or truncated); otherwise
  /// it is collected into ProcessResult::stdout_bytes.
  std::optional<std::filesystem::path> stdout_file;
};

struct ProcessResult {
  ExitStatus status;
  std::string stdout_bytes;  ///< empty when stdout went to a file
  std::string stderr_bytes;
};

/// Runs without any terminal: the child gets a session of its own, so it
/// has no controlling terminal and cannot draw on the developer's screen.
ProcessResult RunProcess(const ProcessOptions& options);

/// `command` with standard input from /dev/null and standard output into
/// the file "stdout" in `folder` (kept out of the run's own directory); the
/// result's stdout_bytes are that file's bytes.
ProcessResult RunRedirected(const Command& command,
                            const std::filesystem::path& folder);

namespace internal {

/// Everything the child needs, built before fork() so the child only makes
/// async-signal-safe calls.
class PreparedExec {
 public:
  /// `extra_env` is applied before the command's own set_env/unset_env.
  PreparedExec(const Command& command,
               const std::map<std::string, std::string>& extra_env);

  /// In the child: changes directory and execs; on failure writes errno to
  /// `error_fd` and ends with status 127.
  [[noreturn]] void ExecInChild(int error_fd) const;

  /// In the parent: the errno that the child sent through `error_fd`, or 0
  /// once the exec succeeded (the pipe closed on exec).
  static int ReadExecError(int error_fd);

  const std::string& program() const { return program_; }

 private:
  std::string program_;
  std::string directory_;
  std::vector<std::string> argv_storage_;
  std::vector<std::string> env_storage_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

/// A pipe whose ends close on exec.
void MakeCloseOnExecPipe(int fds[2]);

/// Decodes a waitpid() status.
ExitStatus DecodeWaitStatus(int wait_status);

}  // namespace internal

/// A fresh empty directory, removed with everything in it when destroyed.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// The names of the entries in it, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path path_;
};

/// The wrapper that makes a run of root's a run of nobody's.
std::vector<std::string> AsNobody();

/// Readies `tool` for a run as nobody, when the tests run as root, so that
/// the modes of files bind it as they bind an ordinary user: a copy of the
/// binary goes into `scratch`, which is opened to others, so that nobody
/// need not reach the build tree. Why that cannot be done here (nobody
/// cannot reach `reachable`, say), or nothing. The caller puts AsNobody()
/// in front of the command.
std::optional<std::string> ReadyForNobody(
    Command& tool, const std::filesystem::path& scratch,
    const std::vector<std::filesystem::path>& reachable);

/// The ramparo binary under test.
std::string RamparoPath();

/// Each test gets its own scratch directory to run the tool in.
class E2eTest : public ::testing::Test {
 protected:
  /// ramparo with `arguments`, run in the scratch directory.
  Command Ramparo(std::vector<std::string> arguments = {}) const;
  /// The same with the tool's wall clock stopped at `timestamp`
  /// ("YYYY-MM-DD hh:mm:ss.fraction"), which the tool reads in UTC: that is
  /// its time of day whatever the harness's zone. The preload that stops
  /// it is the innermost wrapper, so that it reaches the tool alone and
  /// wrappers put in front keep a running clock.
  Command RamparoAtFrozenTime(
      std::vector<std::string> arguments,
      const std::string& timestamp = kMidnight) const;

  ScratchDirectory scratch_;
};

}  // namespace ramparo::e2e

#endif  // RAMPARO_TESTS_E2E_RUN_PROCESS_H_
