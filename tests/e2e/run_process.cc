/*
 * Starts a program as a child process, collects its output and exit status, and prepares the
 * commands and folders that tests run it with. A Command is flattened into a PreparedExec before
 * fork; the child then only redirects its descriptors and execs, reporting a failed exec through a
 * close-on-exec pipe. RunProcess reads that pipe first, then drains the output pipes until they
 * end or the deadline passes, and reaps the child last. The remaining functions build Commands:
 * pointed at a scratch directory, run through env with a preload and a fixed time, or rewritten so
 * that the user nobody can run them.
 */
#include "e2e/run_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>

// Declared outside the namespaces because it is the C library's variable; inside one it would name
// a different object.
extern char** environ;

namespace ramparo::e2e {

namespace {

namespace fs = std::filesystem;

/// What the tool reads to choose its look; a run sets them explicitly.
constexpr const char* kHermeticVariables[] = {"TERM", "COLORTERM", "NO_COLOR",
                                              "NO87"};

/// How a frozen-clock run names its preload, so that ReadyForNobody finds it.
constexpr std::string_view kPreload = "LD_PRELOAD=";

// Tries the pieces of PATH from left to right. An empty piece means the current directory: for
// "/a::/b" and "x" the candidates are /a/x, ./x and /b/x. A name with a slash is not searched for.
std::string LookUpOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = getenv("PATH");
  std::string_view rest(path != nullptr ? path : "/usr/bin:/bin");
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    std::string candidate(dir.empty() ? std::string_view(".") : dir);
    candidate += '/';
    candidate += name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return name;  // execve fails with ENOENT and the run reports it
}

// Resets the descriptor to -1, so that a second call on the same variable does nothing and cannot
// close a number that has since been reused.
void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The error number is a parameter because it may come from the child through the error pipe rather
// than from this process's errno.
[[noreturn]] void ThrowErrno(const std::string& what, int error) {
  throw std::system_error(error, std::generic_category(), what);
}

/// A folder of /tmp for this test process, removed at its end, that
/// others may enter: for copies of preloads.
class PreloadFolder {
 public:
  PreloadFolder() {
    char name[] = "/tmp/ramparo-preload-XXXXXX";
    if (mkdtemp(name) == nullptr) ThrowErrno("mkdtemp in /tmp", errno);
    path_ = name;
    // mkdtemp creates the folder with mode 0700, so it has to be opened before another user can
    // load a preload from it.
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec);
  }
  ~PreloadFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  PreloadFolder(const PreloadFolder&) = delete;
  PreloadFolder& operator=(const PreloadFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

/// The LD_PRELOAD entry for `path`. The loader splits the list at blanks
/// and colons, and would run the tool on the real clock with a piece of a
/// path that holds one: such a preload is loaded from a copy in /tmp.
std::string PreloadEntry(const std::string& path) {
  if (path.find_first_of(" \t:") == std::string::npos)
    return std::string(kPreload) + path;
  // Created on the first path that needs a copy and kept until the process exits, since later runs
  // may still load from it.
  static const PreloadFolder folder;
  static std::map<std::string, std::string> copies;
  // The path is inserted before the copy is named, so size() already counts it: the first path
  // gets 1.so, the second 2.so. A path seen before reuses its copy.
  auto [it, made] = copies.try_emplace(path);
  if (made) {
    const fs::path copy =
        folder.path() / (std::to_string(copies.size()) + ".so");
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    it->second = copy.string();
  }
  return std::string(kPreload) + it->second;
}

/// FROZEN_CLOCK's "<seconds> <nanoseconds>" for "YYYY-MM-DD hh:mm:ss" and
/// an optional fraction, read as UTC, the zone the tool then runs in.
std::string FrozenInstant(const std::string& timestamp) {
  tm fields{};
  char fraction[10] = "";
  // Six conversions are enough, as the fraction is optional. At most nine digits are stored, which
  // with the terminator fill the ten-byte buffer.
  if (sscanf(timestamp.c_str(), "%d-%d-%d %d:%d:%d.%9[0-9]", &fields.tm_year,
             &fields.tm_mon, &fields.tm_mday, &fields.tm_hour, &fields.tm_min,
             &fields.tm_sec, fraction) < 6)
    throw std::invalid_argument("not a timestamp: " + timestamp);
  // A tm counts years from 1900 and months from 0. "2000-01-01 00:00:00.5" gives year 100 and
  // month 0, and the result is "946684800 500000000".
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  std::string nanoseconds = fraction;
  nanoseconds.resize(9, '0');  // ".005" is 5,000,000 ns
  return std::to_string(timegm(&fields)) + " " +
         std::to_string(std::stol(nanoseconds));
}

}  // namespace

std::string ExitStatus::Describe() const {
  switch (kind) {
    case Kind::kExited:
      return "exit " + std::to_string(value);
    case Kind::kSignalled:
      return "signal " + std::to_string(value) + " (" + strsignal(value) + ")";
    case Kind::kTimedOut:
      return "timed out (killed)";
  }
  return "?";
}

void PrintTo(const ExitStatus& status, std::ostream* out) {
  *out << status.Describe();
}

namespace internal {

PreparedExec::PreparedExec(
    const Command& command,
    const std::map<std::string, std::string>& extra_env) {
  // The wrapper leads, so its first word is the program that is executed; {"strace", "-f"} before
  // {"tool", "x"} runs strace with three arguments. Without a wrapper it is argv's own first word.
  argv_storage_ = command.wrapper;
  argv_storage_.insert(argv_storage_.end(), command.argv.begin(),
                       command.argv.end());
  if (argv_storage_.empty()) throw std::invalid_argument("empty command");
  program_ = LookUpOnPath(argv_storage_.front());
  directory_ = command.working_directory.string();

  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    env[text.substr(0, equals)] = text.substr(equals + 1);
  }
  // The order decides who wins: the harness's values go in first, the look variables come out,
  // then extra_env and set_env overwrite. A name in both set_env and unset_env ends up unset.
  for (const char* name : kHermeticVariables) env.erase(name);
  for (const auto& [name, value] : extra_env) env[name] = value;
  for (const auto& [name, value] : command.set_env) env[name] = value;
  for (const std::string& name : command.unset_env) env.erase(name);
  for (const auto& [name, value] : env) env_storage_.push_back(name + "=" + value);

  // Pointers are taken only once both storage vectors are complete, because a later push_back
  // could move the strings and leave them dangling. The storage must stay unchanged for as long as
  // the pointers are used.
  for (std::string& arg : argv_storage_) argv_.push_back(arg.data());
  argv_.push_back(nullptr);
  for (std::string& entry : env_storage_) envp_.push_back(entry.data());
  envp_.push_back(nullptr);
}

void PreparedExec::ExecInChild(int error_fd) const {
  // execve returns only on failure, so the line below is reached with the errno of whichever call
  // failed, chdir or execve.
  if (directory_.empty() || chdir(directory_.c_str()) == 0)
    execve(program_.c_str(), argv_.data(), envp_.data());
  const int error = errno;
  [[maybe_unused]] const ssize_t ignored = write(error_fd, &error, sizeof error);
  _exit(127);
}

// Blocks until the child execs or reports. The caller must close its own copy of the write end
// first, or the end of the pipe would never be seen after a successful exec.
int PreparedExec::ReadExecError(int error_fd) {
  int error = 0;
  ssize_t n;
  do n = read(error_fd, &error, sizeof error);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

void MakeCloseOnExecPipe(int fds[2]) {
  if (pipe(fds) != 0) ThrowErrno("pipe", errno);
  // The flag belongs to the descriptor and dup2 does not copy it, so the child's standard streams
  // survive the exec while the original pipe ends close.
  for (int i = 0; i < 2; ++i) fcntl(fds[i], F_SETFD, FD_CLOEXEC);
}

// Expects a status from waitpid without WUNTRACED, where a child that did not exit was ended by a
// signal. It cannot tell a timeout; RunProcess adds that kind itself.
ExitStatus DecodeWaitStatus(int wait_status) {
  if (WIFEXITED(wait_status))
    return {ExitStatus::Kind::kExited, WEXITSTATUS(wait_status)};
  return {ExitStatus::Kind::kSignalled, WTERMSIG(wait_status)};
}

}  // namespace internal

ProcessResult RunProcess(const ProcessOptions& options) {
  const internal::PreparedExec exec(options.command, {});
  int stdin_fd = -1;
  int stdout_pipe[2] = {-1, -1};
  int stdout_file = -1;
  int stderr_pipe[2];
  int error_pipe[2];
  if (options.stdin_from_null) {
    stdin_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (stdin_fd < 0) ThrowErrno("/dev/null", errno);
  }
  if (options.stdout_file) {
    stdout_file = open(options.stdout_file->c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (stdout_file < 0) ThrowErrno(options.stdout_file->string(), errno);
  } else {
    internal::MakeCloseOnExecPipe(stdout_pipe);
  }
  internal::MakeCloseOnExecPipe(stderr_pipe);
  internal::MakeCloseOnExecPipe(error_pipe);

  const pid_t pid = fork();
  if (pid < 0) ThrowErrno("fork", errno);
  if (pid == 0) {
    setsid();  // no controlling terminal: /dev/tty cannot be opened
    if (stdin_fd >= 0) dup2(stdin_fd, STDIN_FILENO);
    dup2(stdout_file >= 0 ? stdout_file : stdout_pipe[1], STDOUT_FILENO);
    dup2(stderr_pipe[1], STDERR_FILENO);
    exec.ExecInChild(error_pipe[1]);
  }
  // The parent's write ends must go before it reads: while one stays open, the matching pipe never
  // reports its end, even after the child is gone.
  CloseIfOpen(stdin_fd);
  CloseIfOpen(stdout_file);
  CloseIfOpen(stdout_pipe[1]);
  CloseIfOpen(stderr_pipe[1]);
  CloseIfOpen(error_pipe[1]);
  const int exec_error = internal::PreparedExec::ReadExecError(error_pipe[0]);
  CloseIfOpen(error_pipe[0]);

  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + options.command.timeout;
  bool timed_out = false;
  struct Stream {
    int fd;
    std::string* sink;
  };
  // The sinks point into result, so it must stay in place while the loop runs. The stdout pipe
  // joins only when no file takes the output.
  std::vector<Stream> streams = {{stderr_pipe[0], &result.stderr_bytes}};
  if (stdout_pipe[0] >= 0) streams.push_back({stdout_pipe[0], &result.stdout_bytes});
  // Runs until both pipes have ended, which needs every process holding a write end to close it,
  // including descendants the child left behind.
  while (!streams.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    std::vector<pollfd> fds;
    for (const Stream& s : streams) fds.push_back({s.fd, POLLIN, 0});
    // Waits in slices of at most 100 ms, after which the deadline is checked again. An interrupted
    // poll leaves revents at 0, so nothing is read in that round.
    const int ready = poll(fds.data(), fds.size(),
                           static_cast<int>(std::min<long long>(left.count(), 100)));
    if (ready < 0 && errno != EINTR) ThrowErrno("poll", errno);
    // Goes backwards so that erasing a stream does not shift those still to be visited, and fds[i]
    // keeps matching streams[i]. If both end in one round, index 1 goes first and index 0 still
    // means stderr.
    for (std::size_t i = fds.size(); i-- > 0;) {
      // Tests for any event, not just POLLIN: a hang-up arrives unrequested, and the read then
      // takes what is left or returns 0 for the end.
      if (fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        streams[i].sink->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(streams[i].fd);
        streams.erase(streams.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  for (Stream& s : streams) CloseIfOpen(s.fd);
  if (timed_out) {
    // setsid made the child the leader of its own group, so the negative pid also reaches its
    // descendants. The child is not yet reaped, so its pid cannot have been reused.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
  }
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  // Thrown only after the child is reaped and the pipes are closed, so a failed start leaves no
  // zombie. The child's 127 is thus never returned as a result.
  if (exec_error != 0) ThrowErrno("cannot run " + exec.program(), exec_error);
  result.status = timed_out ? ExitStatus{ExitStatus::Kind::kTimedOut, 0}
                            : internal::DecodeWaitStatus(wait_status);
  return result;
}

ProcessResult RunRedirected(const Command& command,
                            const std::filesystem::path& folder) {
  ProcessOptions options;
  options.command = command;
  options.stdout_file = folder / "stdout";
  ProcessResult result = RunProcess(options);
  // Read only after the run is over. A run that timed out still yields what it had written by
  // then.
  std::ifstream in(*options.stdout_file, std::ios::binary);
  result.stdout_bytes.assign(std::istreambuf_iterator<char>(in),
                             std::istreambuf_iterator<char>());
  return result;
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "ramparo-e2e-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so pattern holds the real name only after this call.
  if (mkdtemp(pattern.data()) == nullptr) ThrowErrno("mkdtemp", errno);
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDirectory::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> AsNobody() {
  // Root's supplementary groups are dropped too, since they could otherwise still grant access
  // that nobody lacks.
  return {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
}

// Changes `tool` in place: the program and any preload entry then name copies in `scratch`. The
// program must be given as a path, because it is copied as a file and not looked up on PATH.
std::optional<std::string> ReadyForNobody(
    Command& tool, const std::filesystem::path& scratch,
    const std::vector<std::filesystem::path>& reachable) {
  constexpr fs::perms kEnterable =
      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
      fs::perms::others_read | fs::perms::others_exec;
  if (system("setpriv --help >/dev/null 2>&1") != 0)
    return "setpriv is not installed";
  // Others may enter and list the folder but not write to it, so a run as nobody cannot create
  // files there.
  fs::permissions(scratch, kEnterable);
  const fs::path program = scratch / "ramparo";
  fs::copy_file(tool.argv.front(), program,
                fs::copy_options::overwrite_existing);
  fs::permissions(program, kEnterable);
  tool.argv.front() = program.string();
  std::vector<fs::path> readable = reachable;
  // The frozen clock's preload lies in the build tree too, and the loader
  // would run the tool on the real clock without it.
  for (std::string& entry : tool.wrapper) {
    if (!entry.starts_with(kPreload)) continue;
    const fs::path preload = scratch / "frozen_clock.so";
    fs::copy_file(entry.substr(kPreload.size()), preload,
                  fs::copy_options::overwrite_existing);
    // Set before PreloadEntry, which may copy the file once more when the scratch path holds a
    // blank or colon; that copy takes over this mode.
    fs::permissions(preload, kEnterable);
    entry = PreloadEntry(preload.string());
    readable.push_back(preload);
  }
  // Whether nobody also gets through the folders above, which TMPDIR or
  // the system chose.
  ProcessOptions probe;
  // "sh" fills $0 and the program is $1, tested for execution and then shifted away, so the loop
  // checks just the readable paths. With no such paths the loop succeeds.
  probe.command.argv = {"/bin/sh", "-c",
                        "test -x \"$1\" && shift && for f; do test -r \"$f\" "
                        "|| exit 1; done",
                        "sh", program.string()};
  for (const fs::path& path : readable)
    probe.command.argv.push_back(path.string());
  probe.command.wrapper = AsNobody();
  if (RunProcess(probe).status != ExitStatus::Exited(0))
    return "nobody cannot reach the temporary folder " +
           scratch.parent_path().string() +
           " (set TMPDIR to one that other users can enter)";
  return std::nullopt;
}

std::string RamparoPath() { return RAMPARO_E2E_BINARY; }

Command E2eTest::Ramparo(std::vector<std::string> arguments) const {
  Command command;
  command.argv = {RamparoPath()};
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  command.working_directory = scratch_.path();
  return command;
}

Command E2eTest::RamparoAtFrozenTime(std::vector<std::string> arguments,
                                     const std::string& timestamp) const {
  Command command = Ramparo(std::move(arguments));
  // env sets the variables and then executes the argv that follows, so env itself starts without
  // the preload. Other wrappers must be inserted before these words; anything between them and
  // argv would get the stopped clock as well.
  command.wrapper = {"env", PreloadEntry(RAMPARO_E2E_FROZEN_CLOCK),
                     "FROZEN_CLOCK=" + FrozenInstant(timestamp), "TZ=UTC0"};
  return command;
}

}  // namespace ramparo::e2e
