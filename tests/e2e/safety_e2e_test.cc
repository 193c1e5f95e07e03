// What a failure leaves in twdata.dat, met for real by the real binary: a
// failing flush or close, a short read, a short write that lengthens the
// file, odd files in the file's place, a very deep working directory, and
// signals. Every case checks the exit status, the report and the file's
// bytes. Faults come from strace's -e inject, a file-size limit, real
// FIFOs and devices, and real signals.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/expected_output.h"
#include "e2e/json_value.h"
#include "e2e/pty_screen.h"
#include "e2e/real_faults.h"
#include "e2e/run_process.h"
#include "universe.h"

namespace ramparo::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

/// At noon the first draw is sector 551, so the run opens, reads, locks,
/// reads again, writes and closes twdata.dat once each.
constexpr int kSector = 551;
constexpr int16_t kPort = 32000;

universe::Bytes Whole() {
  universe::Bytes data = universe::MakeSampleUniverse(kSector);
  universe::SetSector(data, kSector, kPort, 0);
  return data;
}

universe::Bytes Cut() {
  universe::Bytes data = universe::MakeBareUniverse(kSector, kCutSize);
  universe::SetSector(data, kSector, kPort, 0);
  return data;
}

/// The file as a run at noon that placed its fighters leaves it.
universe::Bytes Placed(const universe::Bytes& data) {
  return e2e::Placed(data, kSector, kNoonCount);
}

/// A record that ends exactly where the file ends.
universe::Bytes Exact() {
  universe::Bytes data = universe::MakeBareUniverse(
      kSector, RecordOffset(kSector) + kRecordSize);
  universe::SetSector(data, kSector, kPort, 0);
  return data;
}

/// kLonger: as it was, with zeros up to the end of the record after it.
enum class After { kUnchanged, kPlaced, kLonger };

/// strace on twdata.dat's calls, with these injections.
std::vector<std::string> InjectAll(std::vector<std::string> injections) {
  std::vector<std::string> options = {"-P", kFileMarker};
  for (const std::string& injection : injections)
    options.insert(options.end(), {"-e", "inject=" + injection});
  return Strace(options);
}

struct SafetyCase {
  const char* name;
  universe::Bytes (*make)();
  /// Put in front of the frozen-clock tool, e.g. strace's injection.
  std::vector<std::string> wrapper;
  int status;
  /// The message of the report, or null when the run must end well.
  const char* message;
  After after;
  /// What standard error must hold, as a pattern.
  const char* stderr_pattern = "";
  /// Whether the last call that changes twdata.dat is followed by a
  /// flush: a change put back is flushed as the change was.
  bool flushed_last = false;
  /// The run's one write, as a pattern of strace's line, where it is
  /// checked.
  const char* write = nullptr;
  /// The injection gives back a count above the one asked for.
  bool fakes_a_count = false;
};

/// The write of the 16 bytes from FighterCount to FighterMode.
constexpr char kWriteFields[] = "pwrite64\\(.*, 16, 88556\\) += 16";

void PrintTo(const SafetyCase& c, std::ostream* out) { *out << c.name; }

const SafetyCase kSafetyCases[] = {
    // The fields go back as they were, and that too is flushed.
    {"FlushFailsWithAnIoError", Whole, Inject("fdatasync:error=EIO:when=1"),
     57,
     "Device I/O error", After::kUnchanged,
     "ramparo: cannot flush /.*/twdata\\.dat: Input/output error \\(EIO\\); "
     "sector 551's record was put back as it was\n",
     true},
    {"FlushFailsWithTheDiskFull", Whole,
     Inject("fdatasync:error=ENOSPC:when=1"), 61,
     "Disk full", After::kUnchanged,
     "ramparo: cannot flush /.*/twdata\\.dat: No space left on device "
     "\\(ENOSPC\\); sector 551's record was put back as it was\n"},
    // The record's old bytes and the old size back, flushed.
    {"FlushFailsAfterALengtheningWrite", Cut,
     Inject("fdatasync:error=EIO:when=1"),
     57, "Device I/O error", After::kUnchanged,
     "ramparo: cannot flush /.*/twdata\\.dat: Input/output error \\(EIO\\); "
     "sector 551's record was put back as it was\n",
     true},
    // The put-back is written, but its flush fails too: it may not last a
    // power cut, and the run says so.
    {"FlushAndThePutBacksFlushBothFail", Whole,
     Inject("fdatasync:error=EIO:when=1..2"), 57, "Device I/O error",
     After::kUnchanged,
     "ramparo: cannot flush /.*/twdata\\.dat: Input/output error \\(EIO\\); "
     "and sector 551's record's put-back could not be flushed: Input/output "
     "error \\(EIO\\); it holds fighters 0, owner 0, mode 0 again, but a "
     "power cut may leave it as the change left it\n"},
    // Two faults in a row: the put-back fails too, and the run says so.
    {"FlushAndPutBackBothFail", Whole,
     InjectAll({"fdatasync:error=EIO:when=1", "pwrite64:error=EIO:when=2"}), 57,
     "Device I/O error", After::kPlaced,
     "ramparo: cannot flush /.*/twdata\\.dat: Input/output error \\(EIO\\); "
     "and sector 551's record could not be put back: it now holds fighters "
     "116, owner -32385, mode 1, where it held fighters 0, owner 0, mode 0\n"},
    {"FlushAndTheCutBackBothFailAfterALengtheningWrite", Cut,
     InjectAll({"fdatasync:error=EIO:when=1", "ftruncate:error=EIO"}), 57,
     "Device I/O error", After::kLonger,
     "ramparo: cannot flush /.*/twdata\\.dat: Input/output error \\(EIO\\); "
     "and the file could not be cut back to its length: sector 551's record "
     "is as it was, but 2 bytes now follow it\n"},
    // A count above the one asked for is not trusted.
    {"ReadGivesBackMoreThanAskedFor", Whole,
     Inject("pread64:retval=784:when=2", true), 57, "Device I/O error",
     After::kUnchanged,
     "ramparo: cannot read sector 551's record in /.*/twdata\\.dat: the "
     "system gave back more bytes than were asked for\n",
     false, nullptr, true},
    // So is a write count above it: every byte may have gone, and all go
    // back.
    {"WriteGivesBackMoreThanAskedFor", Whole,
     Inject("pwrite64:retval=100:when=1", true), 57, "Device I/O error",
     After::kUnchanged,
     "ramparo: cannot write sector 551's record in /.*/twdata\\.dat: the "
     "write came up short, as on a full medium; sector 551's record was put "
     "back as it was\n",
     true, nullptr, true},
    // One byte of the fields went: it goes back too.
    {"WriteTakesOneByte", Whole, Inject("pwrite64:retval=1:when=1", true), 61,
     "Disk full", After::kUnchanged,
     "ramparo: cannot write sector 551's record in /.*/twdata\\.dat: the "
     "write came up short, as on a full medium; sector 551's record was put "
     "back as it was\n",
     true, nullptr, true},
    // A file system that cannot flush the file: the write stands.
    {"FlushNotSupported", Whole, Inject("fdatasync:error=EINVAL"), 0, nullptr,
     After::kPlaced, "", true, kWriteFields},
    {"FlushNotSupportedAfterALengtheningWrite", Cut,
     Inject("fdatasync:error=EINVAL"), 0, nullptr, After::kPlaced},
    // A record that ends where the file ends lies within it.
    {"RecordEndingWhereTheFileEnds", Exact, InjectAll({}), 0, nullptr,
     After::kPlaced, "", true, kWriteFields},
    // The read again under the lock brings 100 bytes: the other 26 are
    // read on, not taken for the end of the file.
    {"ShortReadInMidFile", Whole, Inject("pread64:retval=100:when=2", true), 0,
     nullptr, After::kPlaced},
    // No space can be reserved, and the size limit lets the write store
    // only the 124 bytes that lay in the file: those go back as they were.
    {"ShortLengtheningWrite", Cut,
     WithSizeLimit(Inject("fallocate:error=EOPNOTSUPP")), 61, "Disk full",
     After::kUnchanged,
     "ramparo: cannot write sector 551's record in /.*/twdata\\.dat: the "
     "write came up short, as on a full medium; sector 551's record was put "
     "back as it was\n"},
    // After a flush that succeeded the record is saved: the run has done
    // its job, and says what the close did.
    {"CloseFailsAfterTheSave", Whole, Inject("close:error=EIO:when=1", true),
     0, nullptr, After::kPlaced,
     "ramparo: the record was saved, but closing /.*/twdata\\.dat then "
     "failed: Input/output error \\(EIO\\)\n"},
    // A close that a signal interrupted has closed all the same.
    {"CloseInterruptedAfterTheSave", Whole,
     Inject("close:error=EINTR:when=1", true), 0, nullptr, After::kPlaced},
};

/// `wrapper` with strace's output into `log` instead of nowhere.
std::vector<std::string> LoggingTo(std::vector<std::string> wrapper,
                                   const std::string& log) {
  for (std::size_t i = 0; i + 1 < wrapper.size(); ++i)
    if (wrapper[i] == "-o" && wrapper[i + 1] == "/dev/null")
      wrapper[i + 1] = log;
  return wrapper;
}

/// strace's lines in `log` for the calls that change or flush a file.
std::vector<std::string> ChangingCalls(const std::string& log) {
  std::vector<std::string> calls;
  std::istringstream lines(ReadText(log));
  for (std::string line; std::getline(lines, line);)
    for (const char* call : {" pwrite64(", " fdatasync(", " ftruncate(",
                             " fallocate("})
      if (line.find(call) != std::string::npos) calls.push_back(line);
  return calls;
}

/// A scratch folder for twdata.dat and another for the run's output.
class ScratchRunE2eTest : public E2eTest {
 protected:
  fs::path DataPath() const { return scratch_.path() / "twdata.dat"; }

  /// The tool at noon inside `wrapper`, output into a file.
  ProcessResult Run(const std::vector<std::string>& wrapper,
                    std::vector<std::string> arguments = {"/F250"}) {
    return RunRedirected(Wrapped(wrapper, std::move(arguments)),
                         output_.path());
  }


 public:
  /// The tool at noon, inside `outer`, which keeps a running clock.
  Command Wrapped(const std::vector<std::string>& outer,
                  std::vector<std::string> arguments) const {
    Command command = RamparoAtFrozenTime(std::move(arguments), kNoon);
    const std::vector<std::string> resolved =
        WithFilePath(outer, scratch_.path());
    command.wrapper.insert(command.wrapper.begin(), resolved.begin(),
                           resolved.end());
    return command;
  }

 protected:
  ScratchDirectory output_;
};

class SafetyE2eTest : public ScratchRunE2eTest,
                      public ::testing::WithParamInterface<SafetyCase> {};

TEST_P(SafetyE2eTest, LeavesTheFileAsTheExitStatusSays) {
  const SafetyCase& c = GetParam();
  RAMPARO_NEEDS_STRACE();
  if (c.fakes_a_count && kTransferCountsAreChecked)
    GTEST_SKIP() << "AddressSanitizer takes the faked count for bytes moved";
  const universe::Bytes before = c.make();
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  const std::string log = (output_.path() / "calls.strace").string();
  const ProcessResult result = Run(LoggingTo(c.wrapper, log));

  EXPECT_EQ(result.status, ExitStatus::Exited(c.status));
  if (c.message == nullptr) {
    EXPECT_THAT(result.stdout_bytes, EndsWith(kDoneEnd));
  } else {
    EXPECT_THAT(result.stdout_bytes,
                HasSubstr(std::string("\r\n") + c.message +
                          " in module RAMPARO  at address "));
  }
  EXPECT_THAT(result.stderr_bytes, MatchesRegex(c.stderr_pattern));
  universe::Bytes expected = before;
  if (c.after == After::kPlaced) expected = Placed(before);
  if (c.after == After::kLonger)
    expected.resize(RecordOffset(kSector) + kRecordSize, 0);
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), expected),
            "");
  const std::vector<std::string> calls = ChangingCalls(log);
  if (c.flushed_last) {
    ASSERT_GE(calls.size(), 2u);
    EXPECT_THAT(calls.back(), HasSubstr(" fdatasync("))
        << ::testing::PrintToString(calls);
  }
  if (c.write != nullptr) {
    std::vector<std::string> writes;
    for (const std::string& call : calls)
      if (call.find(" pwrite64(") != std::string::npos) writes.push_back(call);
    ASSERT_EQ(writes.size(), 1u) << ::testing::PrintToString(writes);
    EXPECT_TRUE(std::regex_search(writes[0], std::regex(c.write)))
        << writes[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    RealFaults, SafetyE2eTest, ::testing::ValuesIn(kSafetyCases),
    [](const ::testing::TestParamInfo<SafetyCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST_F(ScratchRunE2eTest, TwoFaultsInARowAreToldInJsonToo) {
  RAMPARO_NEEDS_STRACE();
  const universe::Bytes before = Whole();
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  const ProcessResult result = Run(
      InjectAll({"fdatasync:error=EIO:when=1", "pwrite64:error=EIO:when=2"}),
      {"--json", "/F250"});
  EXPECT_EQ(result.status, ExitStatus::Exited(57));
  const std::optional<JsonValue> json = ParseJson(result.stdout_bytes);
  ASSERT_TRUE(json) << result.stdout_bytes;
  EXPECT_EQ((*json)["error"]["cause"]["operation"].text, "sync");
  EXPECT_TRUE((*json)["put_back_failed"].boolean);
  EXPECT_EQ((*json)["now"]["fighters"].number, kNoonCount);
  EXPECT_EQ((*json)["now"]["owner"].number, OwnerForPort(kPort));
  EXPECT_EQ((*json)["now"]["mode"].number, 1);
  EXPECT_EQ((*json)["before"]["fighters"].number, 0);
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()),
                        Placed(before)),
            "");
}

/// What stands in twdata.dat's place.
struct OddFile {
  const char* name;
  std::function<bool(const fs::path&)> make;
};

void PrintTo(const OddFile& odd, std::ostream* out) { *out << odd.name; }

const OddFile kOddFiles[] = {
    // Read-only for an ordinary user: the read-only open is the one that
    // would wait for a writer.
    {"Fifo",
     [](const fs::path& path) { return mkfifo(path.c_str(), 0444) == 0; }},
    {"SymlinkToDevZero",
     [](const fs::path& path) {
       return symlink("/dev/zero", path.c_str()) == 0;
     }},
    {"SymlinkToDevFull",
     [](const fs::path& path) {
       return symlink("/dev/full", path.c_str()) == 0;
     }},
};

class OddFileE2eTest : public ScratchRunE2eTest,
                       public ::testing::WithParamInterface<OddFile> {};

TEST_P(OddFileE2eTest, IsRefusedAtOnceAndNothingIsWrittenToIt) {
  ASSERT_TRUE(GetParam().make(DataPath()));
  Command tool = Wrapped({}, {"/F250"});
  // As an ordinary user, for whom the read-write and write-only opens of
  // a read-only FIFO are refused and the read-only one is left.
  if (geteuid() == 0) {
    const std::optional<std::string> cannot =
        ReadyForNobody(tool, scratch_.path(), {DataPath()});
    if (cannot) GTEST_SKIP() << *cannot;
    const std::vector<std::string> as_nobody = AsNobody();
    tool.wrapper.insert(tool.wrapper.begin(), as_nobody.begin(),
                        as_nobody.end());
  }
  // The harness's net against a hang is its timeout; a refusal is at once.
  const ProcessResult result = RunRedirected(tool, output_.path());
  EXPECT_EQ(result.status, ExitStatus::Exited(75));
  // Refused at the open: no sector was chosen, nothing was written.
  EXPECT_THAT(result.stdout_bytes,
              EndsWith(std::string(kOpening) +
                       "\r\n\r\nPath/File access error in module RAMPARO  at "
                       "address 0011:0012\r\n"));
  EXPECT_TRUE(fs::is_symlink(DataPath()) ||
              fs::status(DataPath()).type() == fs::file_type::fifo);
}

INSTANTIATE_TEST_SUITE_P(
    InThePlaceOfTheFile, OddFileE2eTest, ::testing::ValuesIn(kOddFiles),
    [](const ::testing::TestParamInfo<OddFile>& param_info) {
      return std::string(param_info.param.name);
    });

/// A child started and left to run, its standard output in a file.
class Running {
 public:
  /// Changes into each of `steps` in turn (so a directory deeper than the
  /// system's path limit can be entered), then runs `command`.
  Running(const Command& command, const fs::path& stdout_path,
          const std::vector<std::string>& steps = {})
      : stdout_path_(stdout_path) {
    const internal::PreparedExec exec(command, {});
    int error_pipe[2];
    internal::MakeCloseOnExecPipe(error_pipe);
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open(stdout_path.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<const char*> step_names;
    for (const std::string& step : steps) step_names.push_back(step.c_str());
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      dup2(null_fd, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      for (const char* step : step_names)
        if (chdir(step) != 0) _exit(126);
      exec.ExecInChild(error_pipe[1]);
    }
    close(null_fd);
    close(out);
    close(error_pipe[1]);
    exec_error_ = internal::PreparedExec::ReadExecError(error_pipe[0]);
    close(error_pipe[0]);
  }
  ~Running() {
    if (!status_) {
      kill(-pid_, SIGKILL);
      Wait();
    }
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  pid_t pid() const { return pid_; }
  int exec_error() const { return exec_error_; }
  ExitStatus Wait() {
    if (!status_) {
      int wait_status = 0;
      while (waitpid(pid_, &wait_status, 0) < 0 && errno == EINTR) {
      }
      status_ = internal::DecodeWaitStatus(wait_status);
    }
    return *status_;
  }
  std::string Output() const { return ReadText(stdout_path_); }

 private:
  fs::path stdout_path_;
  pid_t pid_ = -1;
  int exec_error_ = 0;
  std::optional<ExitStatus> status_;
};

/// Polls `ready` until it holds; false when a minute passed first, as a net
/// against a hang, not a bound the test relies on.
bool Eventually(const std::function<bool()>& ready) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

/// The tool's process among `root` and its descendants (strace runs it as
/// its child), or -1.
pid_t FindTool(pid_t root) {
  std::vector<pid_t> pending = {root};
  while (!pending.empty()) {
    const pid_t pid = pending.back();
    pending.pop_back();
    const std::string proc = "/proc/" + std::to_string(pid);
    std::string name;
    std::getline(std::ifstream(proc + "/comm"), name);
    if (name == "ramparo") return pid;
    std::ifstream children(proc + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child; children >> child;) pending.push_back(child);
  }
  return -1;
}


class SignalE2eTest : public ScratchRunE2eTest {};

TEST_F(SignalE2eTest, IgnoredHangUpDuringTheLockWaitIsIgnored) {
  const universe::Bytes before = Whole();
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  // The hang-up is ignored from the start, as under nohup.
  const Command tool =
      Wrapped({"/bin/sh", "-c", "trap '' HUP && exec \"$@\"", "sh"},
              {"--wait=300", "/F250"});

  RecordLock lock(DataPath(), kSector);
  ASSERT_TRUE(lock.held());
  Running run(tool, output_.path() / "stdout");
  ASSERT_EQ(run.exec_error(), 0);
  // Before it waits, the run shows what it has printed: no hang to see.
  ASSERT_TRUE(Eventually([&] {
    return run.Output().find(kOpening) != std::string::npos;
  })) << run.Output();
  const pid_t ramparo = FindTool(run.pid());
  ASSERT_GT(ramparo, 0);
  EXPECT_EQ(kill(ramparo, SIGHUP), 0);
  lock.Release();
  EXPECT_EQ(run.Wait(), ExitStatus::Exited(0));
  EXPECT_THAT(run.Output(), EndsWith(kDoneEnd));
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()),
                        Placed(before)),
            "");
}

/// A run of the tool that strace stops on its way out of the `when`th call
/// `call` on twdata.dat (failing that call with `error`, unless empty),
/// until the test lets it go on: no window to act in, however slow the
/// machine.
class HeldRun {
 public:
  /// `traced` names the file whose calls are counted: twdata.dat's by
  /// default.
  HeldRun(const ScratchRunE2eTest& test, const std::string& call, int when,
          const std::string& error, const fs::path& folder,
          std::vector<std::string> arguments = {"/F250"},
          const std::string& traced = kFileMarker)
      : log_(folder / "held.strace"),
        run_(test.Wrapped(Wrapper(call, when, error, traced),
                          std::move(arguments)),
             folder / "stdout") {}

  /// The tool's process once strace has it stopped; -1 if it never was.
  pid_t WaitUntilHeld() {
    pid_t ramparo = -1;
    const bool held = Eventually([&] {
      ramparo = FindTool(run_.pid());
      return ramparo > 0 &&
             ReadText(log_).find("--- stopped by SIGSTOP ---") !=
                 std::string::npos;
    });
    return held ? ramparo : -1;
  }
  Running& run() { return run_; }

 private:
  std::vector<std::string> Wrapper(const std::string& call, int when,
                                   const std::string& error,
                                   const std::string& traced) const {
    std::string inject = "inject=" + call + ":signal=SIGSTOP";
    if (!error.empty()) inject += ":error=" + error;
    inject += ":when=" + std::to_string(when);
    // No core for the quit signal in the scratch folder.
    std::vector<std::string> wrapper = {"/bin/sh", "-c",
                                        "ulimit -c 0 && exec \"$@\"", "sh"};
    const std::vector<std::string> strace =
        Strace({"-e", "trace=" + call, "-P", traced, "-e", inject},
               log_.string());
    wrapper.insert(wrapper.end(), strace.begin(), strace.end());
    return wrapper;
  }

  fs::path log_;
  Running run_;
};

/// A terminating signal that comes while the write-back is under way.
struct HeldSignal {
  const char* name;
  int signal;
  /// Whether the file ends inside the record, which the run lengthens.
  bool cut;
  /// Whether the flush fails, so that the change is put back.
  bool flush_fails;
};

void PrintTo(const HeldSignal& c, std::ostream* out) { *out << c.name; }

class HeldSignalE2eTest : public ScratchRunE2eTest,
                          public ::testing::WithParamInterface<HeldSignal> {};

TEST_P(HeldSignalE2eTest, WaitsForTheChangeAndThenEndsAsTheChangeDid) {
  const HeldSignal& c = GetParam();
  RAMPARO_NEEDS_STRACE();
  const universe::Bytes before = c.cut ? Cut() : Whole();
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  // Stopped as its flush returns, before the run knows how it went.
  HeldRun held(*this, "fdatasync", 1, c.flush_fails ? "EIO" : "",
               output_.path());
  ASSERT_EQ(held.run().exec_error(), 0);
  const pid_t ramparo = held.WaitUntilHeld();
  ASSERT_GT(ramparo, 0);
  ASSERT_EQ(kill(ramparo, c.signal), 0);
  ASSERT_EQ(kill(ramparo, SIGCONT), 0);
  const ExitStatus status = held.run().Wait();
  const universe::Bytes after = universe::ReadFile(DataPath().string());
  if (c.flush_fails) {
    // The change was put back; then the signal had its way.
    EXPECT_EQ(status, (ExitStatus{ExitStatus::Kind::kSignalled, c.signal}));
    EXPECT_EQ(Differences(after, before), "");
  } else {
    // The change is made and flushed: the run reports it and ends with 0.
    EXPECT_EQ(status, ExitStatus::Exited(0));
    EXPECT_THAT(held.run().Output(), HasSubstr(kDoneEnd));
    EXPECT_EQ(Differences(after, Placed(before)), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    DuringTheWriteBack, HeldSignalE2eTest,
    ::testing::Values(
        HeldSignal{"InterruptPastTheFlush", SIGINT, false, false},
        HeldSignal{"TerminationPastTheFlushOfALengtheningWrite", SIGTERM,
                   true, false},
        HeldSignal{"HangUpPastTheFlush", SIGHUP, false, false},
        HeldSignal{"QuitPastTheFlush", SIGQUIT, false, false},
        HeldSignal{"TerminationPastAFlushThatFailed", SIGTERM, false, true},
        HeldSignal{"InterruptPastAFlushThatFailedAfterALengtheningWrite",
                   SIGINT, true, true}),
    [](const ::testing::TestParamInfo<HeldSignal>& param_info) {
      return std::string(param_info.param.name);
    });

TEST_F(SignalE2eTest, KillAfterTheReservationLeavesTheFileAsItWas) {
  RAMPARO_NEEDS_STRACE();
  const universe::Bytes before = Cut();
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  // Held between the reservation of the record's room and its write.
  HeldRun held(*this, "fallocate", 1, "", output_.path());
  const pid_t ramparo = held.WaitUntilHeld();
  ASSERT_GT(ramparo, 0);
  EXPECT_EQ(fs::file_size(DataPath()), before.size())
      << "the reservation made the file longer";
  ASSERT_EQ(kill(ramparo, SIGKILL), 0);
  held.run().Wait();
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), before), "");
}

TEST_F(SignalE2eTest, FileCutShortDuringTheWriteBackGetsNothingWritten) {
  RAMPARO_NEEDS_STRACE();
  // A dry run meets the cut as the run does.
  for (const bool dry : {false, true}) {
    SCOPED_TRACE(dry ? "dry run" : "run");
    const universe::Bytes before = Whole();
    ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
    // Held after the read again under the lock, before the write-back.
    std::vector<std::string> arguments = {"/F250"};
    if (dry) arguments.push_back("--dry-run");
    HeldRun held(*this, "pread64", 2, "", output_.path(), arguments);
    const pid_t ramparo = held.WaitUntilHeld();
    ASSERT_GT(ramparo, 0);
    // Another program cuts the file inside the claimed record.
    const std::size_t cut = RecordOffset(kSector) + 50;
    ASSERT_EQ(truncate(DataPath().c_str(), static_cast<off_t>(cut)), 0);
    ASSERT_EQ(kill(ramparo, SIGCONT), 0);
    EXPECT_EQ(held.run().Wait(), ExitStatus::Exited(75));
    EXPECT_THAT(held.run().Output(),
                HasSubstr("Path/File access error in module RAMPARO  at "
                          "address 0011:0014\r\n"));
    EXPECT_THAT(held.run().Output(),
                HasSubstr("ramparo: cannot write sector 551's record in " +
                          (fs::canonical(scratch_.path()) / "twdata.dat")
                              .string() +
                          ": another program cut the file short, and the "
                          "record is no longer whole in it; nothing was "
                          "written\n"));
    const universe::Bytes shorter(
        before.begin(), before.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), shorter),
              "");
  }
}

TEST_F(SignalE2eTest, ASignalWhileTheJournalFailsEndsTheRunByThatSignal) {
  RAMPARO_NEEDS_STRACE();
  const universe::Bytes before = Whole();
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  const fs::path journal = output_.path() / "changes.log";
  ASSERT_TRUE(universe::WriteFile(journal.string(), {}));
  // Held as the journal's flush fails, before the run knows it did.
  HeldRun held(*this, "fdatasync", 1, "EIO", output_.path(),
               {"/F250", "--journal=" + journal.string()},
               fs::canonical(journal).string());
  const pid_t ramparo = held.WaitUntilHeld();
  ASSERT_GT(ramparo, 0);
  ASSERT_EQ(kill(ramparo, SIGTERM), 0);
  ASSERT_EQ(kill(ramparo, SIGCONT), 0);
  // The line is taken back out, nothing was written, and then the signal
  // has its way.
  EXPECT_EQ(held.run().Wait(),
            (ExitStatus{ExitStatus::Kind::kSignalled, SIGTERM}));
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), before), "");
  EXPECT_EQ(ReadText(journal), "");
}

TEST_F(SignalE2eTest, WriterWithoutALockKeepsItsChangeInTheChosenRecord) {
  RAMPARO_NEEDS_STRACE();
  const universe::Bytes before = Whole();
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  // Held after the write-back's look at the size (the second status of the
  // file, after the first open's), before its write.
  HeldRun held(*this, "statx", 2, "", output_.path());
  const pid_t ramparo = held.WaitUntilHeld();
  ASSERT_GT(ramparo, 0);
  // Between the run's read under its lock and its write, another program
  // that takes no lock changes bytes 0 and 100 of the record.
  universe::Bytes expected = Placed(before);
  {
    const int fd = open(DataPath().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (std::size_t at : {std::size_t{0}, std::size_t{100}}) {
      const std::size_t offset = RecordOffset(kSector) + at;
      expected[offset] = static_cast<uint8_t>(~before[offset]);
      ASSERT_EQ(pwrite(fd, &expected[offset], 1, static_cast<off_t>(offset)),
                1);
    }
    close(fd);
  }
  ASSERT_EQ(kill(ramparo, SIGCONT), 0);
  EXPECT_EQ(held.run().Wait(), ExitStatus::Exited(0));
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), expected),
            "");
}

/// Runs `command` with standard output a pipe that nobody reads any more.
ExitStatus RunIntoAClosedPipe(const Command& command) {
  const internal::PreparedExec exec(command, {});
  int error_pipe[2];
  internal::MakeCloseOnExecPipe(error_pipe);
  int out[2];
  internal::MakeCloseOnExecPipe(out);
  close(out[0]);
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(null_fd, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    exec.ExecInChild(error_pipe[1]);
  }
  close(null_fd);
  close(out[1]);
  close(error_pipe[1]);
  EXPECT_EQ(internal::PreparedExec::ReadExecError(error_pipe[0]), 0);
  close(error_pipe[0]);
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  return internal::DecodeWaitStatus(wait_status);
}

TEST_F(SignalE2eTest, AReaderThatWentAwayDoesNotEndTheRun) {
  const universe::Bytes before = Whole();
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  // As `(sleep 1; ramparo /F250) | true` would, without the sleep.
  EXPECT_EQ(RunIntoAClosedPipe(Wrapped({}, {"/F250"})), ExitStatus::Exited(0));
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()),
                        Placed(before)),
            "");
}

/// What puts the terminal back: colours, scroll region, cursor.
constexpr char kRestore[] = "\x1b[0m\x1b" "7\x1b[r\x1b" "8\x1b[?25h";

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size()))
    ++n;
  return n;
}

/// A terminating signal that comes while a run on the terminal waits for a
/// record another program holds.
struct SignalOnTheTerminal {
  const char* name;
  int signal;
};

void PrintTo(const SignalOnTheTerminal& c, std::ostream* out) {
  *out << c.name;
}

class TerminalSignalE2eTest
    : public ScratchRunE2eTest,
      public ::testing::WithParamInterface<SignalOnTheTerminal> {};

TEST_P(TerminalSignalE2eTest, PutsTheTerminalBackAndEndsTheRun) {
  const universe::Bytes before = Whole();
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  RecordLock lock(DataPath(), kSector);
  ASSERT_TRUE(lock.held());
  PtyOptions options;
  options.command = Wrapped({}, {"--wait=300", "/F250"});
  options.signal = SignalWhen{"waiting up to", GetParam().signal, {}};
  const PtyResult result = RunInPty(options);
  EXPECT_EQ(result.status,
            (ExitStatus{ExitStatus::Kind::kSignalled, GetParam().signal}));
  // What the run drew is on the screen; the terminal is put back after it.
  const std::size_t waiting = result.output.find("waiting up to");
  ASSERT_NE(waiting, std::string::npos) << result.output;
  EXPECT_NE(result.output.find(kRestore, waiting), std::string::npos)
      << ::testing::PrintToString(result.output.substr(waiting));
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), before), "");
}

INSTANTIATE_TEST_SUITE_P(
    DuringTheLockWait, TerminalSignalE2eTest,
    ::testing::Values(SignalOnTheTerminal{"Interrupt", SIGINT},
                      SignalOnTheTerminal{"Termination", SIGTERM},
                      SignalOnTheTerminal{"HangUp", SIGHUP},
                      SignalOnTheTerminal{"Quit", SIGQUIT}),
    [](const ::testing::TestParamInfo<SignalOnTheTerminal>& param_info) {
      return std::string(param_info.param.name);
    });

TEST_F(SignalE2eTest, IgnoredHangUpOnTheTerminalIsNotEvenHandled) {
  const universe::Bytes before = Whole();
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), before));
  RecordLock lock(DataPath(), kSector);
  ASSERT_TRUE(lock.held());
  PtyOptions options;
  // Ignored from the start, as under nohup: no handler of the tool's own
  // runs, so the terminal is put back once, at the end of the run.
  options.command = Wrapped({"/bin/sh", "-c", "trap '' HUP && exec \"$@\"",
                             "sh"},
                            {"--wait=300", "/F250"});
  options.signal = SignalWhen{"waiting up to", SIGHUP, [&lock] {
                                lock.Release();
                              }};
  const PtyResult result = RunInPty(options);
  EXPECT_EQ(result.status, ExitStatus::Exited(0));
  EXPECT_THAT(result.output, HasSubstr("Done!"));
  EXPECT_EQ(Occurrences(result.output, kRestore), 1u);
  EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()),
                        Placed(before)),
            "");
}

class DeepDirectoryE2eTest : public ScratchRunE2eTest {};

TEST_F(DeepDirectoryE2eTest, AWorkingDirectoryBeyondThePathLimitServes) {
  // 21 levels of 200 characters: some 4,200 characters below the scratch
  // folder, more than a path may have.
  const std::string level(200, 'd');
  std::vector<std::string> steps = {scratch_.path().string()};
  int fd = open(scratch_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 21; ++i) {
    ASSERT_EQ(mkdirat(fd, level.c_str(), 0755), 0);
    const int next = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
    steps.push_back(level);
  }
  const universe::Bytes before = Whole();
  const int file = openat(fd, "twdata.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  close(fd);
  ASSERT_GE(file, 0);
  ASSERT_EQ(write(file, before.data(), before.size()),
            static_cast<ssize_t>(before.size()));
  close(file);

  Command tool = RamparoAtFrozenTime({"/F250"}, kNoon);
  tool.working_directory.clear();
  Running run(tool, output_.path() / "stdout", steps);
  EXPECT_EQ(run.exec_error(), 0);
  EXPECT_EQ(run.Wait(), ExitStatus::Exited(0)) << run.Output();
  EXPECT_THAT(run.Output(), EndsWith(kDoneEnd));

  // Read back through the same levels.
  fd = open(scratch_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t i = 1; i < steps.size(); ++i) {
    const int next = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  universe::Bytes after(before.size() + 1);
  const int back = openat(fd, "twdata.dat", O_RDONLY);
  close(fd);
  ASSERT_GE(back, 0);
  after.resize(static_cast<std::size_t>(read(back, after.data(), after.size())));
  close(back);
  EXPECT_EQ(Differences(after, Placed(before)), "");
}

}  // namespace
}  // namespace ramparo::e2e
