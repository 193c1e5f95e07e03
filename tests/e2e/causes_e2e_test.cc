// What a failure says, met for real by the real binary: the plain line on
// standard error that names the file, the OS's reason and the sector, and
// the same cause in the JSON object; and a dry run that ends as the real
// run would, without a lock. Faults come from file modes, a FIFO, a held
// record lock, a missing folder and strace's -e inject.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

/// What stands in twdata.dat's place. At noon the first draw is sector
/// 551, which qualifies, so every case that gets that far claims it; kCut
/// ends inside its record, which the run lengthens.
enum class Setup {
  kWhole,
  kCut,
  kReadOnly,
  kWriteOnly,
  kFifo,
  kSocket,
  kDirectory
};

/// Which of sector 551's bytes another program holds locked meanwhile.
enum class Held { kNone, kRecord, kFirstByte, kLastByte };

struct CauseCase {
  const char* name;
  Setup setup;
  /// Besides the limit; "{dir}" stands for the folder of twdata.dat.
  std::vector<std::string> arguments;
  /// strace's options for a fault it injects, or none.
  std::vector<std::string> inject;
  Held locked;
  int status;
  const char* message;
  /// Standard error, whole; "{file}" stands for twdata.dat's full path.
  std::string stderr_text;
  /// The JSON cause: its operation (null: no cause at all), the OS error.
  const char* operation;
  const char* os_error;
  std::optional<int> sector;
  /// Whether a dry run meets the same fault: it does all but the write.
  bool rehearsed;
  /// Whether the real run gets as far as locking the record.
  bool locks = false;
  /// The JSON cause's reason, or none where it has none.
  const char* reason = nullptr;
};

void PrintTo(const CauseCase& c, std::ostream* out) { *out << c.name; }

const CauseCase kCauseCases[] = {
    {"ReadOnlyFile", Setup::kReadOnly, {}, {}, Held::kNone, 75,
     "Path/File access error",
     "ramparo: cannot open {file} for writing: Permission denied (EACCES); "
     "nothing was written\n",
     "open-for-writing", "EACCES", 551, true, true},
    {"WriteOnlyFile", Setup::kWriteOnly, {}, {}, Held::kNone, 75,
     "Path/File access error",
     "ramparo: cannot open {file} for reading: Permission denied (EACCES)\n",
     "open-for-reading", "EACCES", 551, true},
    {"RecordLockedByAnotherProgram", Setup::kWhole, {"--wait=0.2"}, {},
     Held::kRecord, 70, "Permission denied",
     "ramparo: sector 551's record is locked by another program; waiting up "
     "to 0.2 s\n"
     "ramparo: sector 551's record in {file} is locked by another program; "
     "gave up after 0.2 s (see --wait)\n",
     "lock", "EAGAIN", 551, true, true},
    // The lock covers the record from its first byte to its last.
    {"FirstByteLocked", Setup::kWhole, {"--wait=0"}, {}, Held::kFirstByte, 70,
     "Permission denied",
     "ramparo: sector 551's record in {file} is locked by another program; "
     "gave up after 0 s (see --wait)\n",
     "lock", "EAGAIN", 551, true, true},
    {"LastByteLocked", Setup::kWhole, {"--wait=0"}, {}, Held::kLastByte, 70,
     "Permission denied",
     "ramparo: sector 551's record in {file} is locked by another program; "
     "gave up after 0 s (see --wait)\n",
     "lock", "EAGAIN", 551, true, true},
    {"MissingFolder", Setup::kWhole, {"-C", "{dir}/none"}, {}, Held::kNone, 76,
     "Path not found",
     "ramparo: cannot enter {dir}/none: No such file or directory (ENOENT)\n",
     "enter", "ENOENT", std::nullopt, true},
    {"FifoInItsPlace", Setup::kFifo, {}, {}, Held::kNone, 75,
     "Path/File access error",
     "ramparo: cannot use {file}: it is not a regular file (a FIFO, a device "
     "or a socket)\n",
     "open", nullptr, std::nullopt, true, false,
     "it is not a regular file (a FIFO, a device or a socket)"},
    // The open itself refuses a socket: the OS's words, and the reason.
    {"SocketInItsPlace", Setup::kSocket, {}, {}, Held::kNone, 75,
     "Path/File access error",
     "ramparo: cannot open {file}: No such device or address (ENXIO)\n",
     "open", "ENXIO", std::nullopt, true, false,
     "it is not a regular file (a FIFO, a device or a socket)"},
    {"DirectoryInItsPlace", Setup::kDirectory, {}, {}, Held::kNone, 75,
     "Path/File access error",
     "ramparo: cannot open {file}: Is a directory (EISDIR)\n", "open",
     "EISDIR", std::nullopt, true},
    {"ReadFails", Setup::kWhole, {},
     {"-P", kFileMarker, "-e", "inject=pread64:error=EIO:when=1"}, Held::kNone,
     57,
     "Device I/O error",
     "ramparo: cannot read sector 551's record in {file}: Input/output error "
     "(EIO)\n",
     "read", "EIO", 551, true},
    {"FlushFails", Setup::kWhole, {}, {"-e", "inject=fdatasync:error=EIO:when=1"},
     Held::kNone, 57, "Device I/O error",
     "ramparo: cannot flush {file}: Input/output error (EIO); sector 551's "
     "record was put back as it was\n",
     "sync", "EIO", 551, false},
    // Room for the lengthened record is reserved first: that is the cause.
    {"NoRoomToReserve", Setup::kCut, {},
     {"-e", "inject=fallocate:error=ENOSPC:when=1"}, Held::kNone, 61,
     "Disk full",
     "ramparo: cannot reserve room for sector 551's record in {file}: No "
     "space left on device (ENOSPC); nothing was written\n",
     "reserve", "ENOSPC", 551, false},
    {"TypeMarkTheLimitDoesNotFit", Setup::kWhole, {"/F1.5%"}, {}, Held::kNone,
     13,
     "Type mismatch",
     "ramparo: the limit '1.5%' does not fit its type mark: % asks for a "
     "whole number from -32768 to 32767; nothing was written\n",
     nullptr, nullptr, std::nullopt, true, true},
    // The limit is echoed quoted where it would act on a terminal.
    {"LimitWithAControlOverflows", Setup::kWhole, {"/F1E5\x1b"}, {},
     Held::kNone, 6, "Overflow",
     "ramparo: the limit $'1E5\\033' was read as 100000; $'\\033' after the "
     "number was ignored\n"
     "ramparo: the limit $'1E5\\033' drew a fighter count beyond the 16 bits "
     "of a record (a limit from -32768 to 32768 always fits); nothing was "
     "written\n",
     nullptr, nullptr, std::nullopt, true, true},
};

std::string Expand(std::string text, const std::string& marker,
                   const std::string& value) {
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + value.size()))
    text.replace(at, marker.size(), value);
  return text;
}

class CauseE2eTest : public E2eTest,
                     public ::testing::WithParamInterface<CauseCase> {
 protected:
  fs::path DataPath() const { return scratch_.path() / "twdata.dat"; }

  /// Makes twdata.dat or what stands in its place.
  void SetUp() override {
    const CauseCase& c = GetParam();
    if (!c.inject.empty()) RAMPARO_NEEDS_STRACE();
    switch (c.setup) {
      case Setup::kFifo:
        ASSERT_EQ(mkfifo(DataPath().c_str(), 0666), 0);
        return;
      case Setup::kSocket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = DataPath().string();
        if (path.size() >= sizeof(address.sun_path))
          GTEST_SKIP() << "the scratch path is too long for a socket's name";
        path.copy(address.sun_path, path.size());
        socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socket_, 0);
        ASSERT_EQ(bind(socket_, reinterpret_cast<const sockaddr*>(&address),
                       sizeof(address)),
                  0);
        return;
      }
      case Setup::kDirectory:
        fs::create_directory(DataPath());
        return;
      default:
        break;
    }
    before_ = c.setup == Setup::kCut
                  ? universe::MakeBareUniverse(kSector, kCutSize)
                  : universe::MakeSampleUniverse(kSector);
    universe::SetSector(*before_, kSector, 32000, 0);
    ASSERT_TRUE(universe::WriteFile(DataPath().string(), *before_));
    // The modes bind an ordinary user; root's run becomes nobody's.
    if (c.setup == Setup::kReadOnly)
      fs::permissions(DataPath(), fs::perms::owner_read |
                                      fs::perms::group_read |
                                      fs::perms::others_read);
    if (c.setup == Setup::kWriteOnly)
      fs::permissions(DataPath(), fs::perms::owner_write |
                                      fs::perms::group_write |
                                      fs::perms::others_write);
  }

  /// The run at noon, `extra` before the case's arguments, with strace in
  /// front of it (its log to `strace_log`) when the case injects or a log
  /// is asked for. Nullopt when it cannot run here, with the reason in
  /// `cannot_run_`, for the test to skip with.
  std::optional<ProcessResult> Run(const std::vector<std::string>& extra,
                                   const std::string& strace_log = "") {
    const CauseCase& c = GetParam();
    std::vector<std::string> arguments = extra;
    bool has_limit = false;
    for (const std::string& argument : c.arguments) {
      arguments.push_back(Expand(argument, "{dir}", scratch_.path().string()));
      has_limit = has_limit || argument.starts_with("/F");
    }
    if (!has_limit) arguments.push_back("/F250");
    Command tool = RamparoAtFrozenTime(arguments, kNoon);
    std::vector<std::string> outer;
    if (!c.inject.empty() || !strace_log.empty()) {
      outer = Strace(WithFilePath(c.inject, scratch_.path()),
                     strace_log.empty() ? "/dev/null" : strace_log);
    }
    if ((c.setup == Setup::kReadOnly || c.setup == Setup::kWriteOnly) &&
        geteuid() == 0) {
      // A file that only writes cannot be read to see that nobody gets
      // there.
      std::vector<fs::path> reachable;
      if (c.setup == Setup::kReadOnly) reachable.push_back(DataPath());
      if (const std::optional<std::string> cannot =
              ReadyForNobody(tool, scratch_.path(), reachable)) {
        cannot_run_ = "cannot run as nobody: " + *cannot;
        return std::nullopt;
      }
      const std::vector<std::string> as_nobody = AsNobody();
      outer.insert(outer.end(), as_nobody.begin(), as_nobody.end());
    }
    tool.wrapper.insert(tool.wrapper.begin(), outer.begin(), outer.end());
    std::optional<RecordLock> lock;
    switch (c.locked) {
      case Held::kNone:
        break;
      case Held::kRecord:
        lock.emplace(DataPath(), kSector);
        break;
      case Held::kFirstByte:
        lock.emplace(DataPath(), kSector, 0, 1);
        break;
      case Held::kLastByte:
        lock.emplace(DataPath(), kSector, kRecordSize - 1, 1);
        break;
    }
    if (lock) {
      EXPECT_TRUE(lock->held());
    }
    return RunRedirected(tool, output_.path());
  }

  /// twdata.dat's full path, as a run names it.
  std::string FilePath() const {
    return (fs::canonical(scratch_.path()) / "twdata.dat").string();
  }

  /// Standard error as the case tells it, for this folder.
  std::string ExpectedStderr() const {
    return Expand(Expand(GetParam().stderr_text, "{file}", FilePath()),
                  "{dir}", scratch_.path().string());
  }

  /// Whether twdata.dat is as it was.
  void ExpectUnchanged() const {
    if (before_) {
      // Readable for the look, and then as it was for the next run.
      const fs::perms mode = fs::status(DataPath()).permissions();
      fs::permissions(DataPath(), fs::perms::owner_read, fs::perm_options::add);
      EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), *before_),
                "");
      fs::permissions(DataPath(), mode);
    } else {
      EXPECT_TRUE(fs::is_fifo(DataPath()) || fs::is_socket(DataPath()) ||
                  fs::is_directory(DataPath()));
    }
  }

  void TearDown() override {
    if (socket_ >= 0) close(socket_);
  }

  static constexpr int kSector = 551;
  int socket_ = -1;
  std::string cannot_run_;
  std::optional<universe::Bytes> before_;
  ScratchDirectory output_;
};

TEST_P(CauseE2eTest, TellsTheCauseInWordsAndInJson) {
  const CauseCase& c = GetParam();
  const std::optional<ProcessResult> plain = Run({});
  if (!plain) GTEST_SKIP() << cannot_run_;
  EXPECT_EQ(plain->status, ExitStatus::Exited(c.status));
  EXPECT_THAT(plain->stdout_bytes,
              MatchesRegex("(.|\r|\n)*\r\n" + std::string(c.message) +
                           " in module RAMPARO  at address "
                           "[0-9A-F]{4}:[0-9A-F]{4}\r\n"));
  EXPECT_EQ(plain->stderr_bytes, ExpectedStderr());
  ExpectUnchanged();

  const std::optional<ProcessResult> json = Run({"--json"});
  ASSERT_TRUE(json);
  EXPECT_EQ(json->status, ExitStatus::Exited(c.status));
  EXPECT_EQ(json->stderr_bytes, ExpectedStderr());
  const std::optional<JsonValue> object = ParseJson(json->stdout_bytes);
  ASSERT_TRUE(object) << json->stdout_bytes;
  const JsonValue& error = (*object)["error"];
  EXPECT_EQ(error["message"].text, c.message);
  if (c.operation == nullptr) {
    EXPECT_FALSE(error.Has("cause")) << json->stdout_bytes;
  } else {
    const JsonValue& cause = error["cause"];
    EXPECT_EQ(cause["operation"].text, c.operation);
    EXPECT_THAT(ExpectedStderr(), HasSubstr(cause["path"].text));
    EXPECT_EQ(cause.Has("os_error"), c.os_error != nullptr);
    if (c.os_error != nullptr) {
      EXPECT_EQ(cause["os_error"].text, c.os_error);
      EXPECT_FALSE(cause["os_message"].text.empty());
      // Where the line gives the OS's words, they are the same.
      const std::string named = std::string(" (") + c.os_error + ")";
      if (ExpectedStderr().find(named) != std::string::npos) {
        EXPECT_THAT(ExpectedStderr(),
                    HasSubstr(": " + cause["os_message"].text + named));
      }
    }
    // The program's own reason, where the OS's words say less.
    EXPECT_EQ(cause.Has("reason"), c.reason != nullptr) << json->stdout_bytes;
    if (c.reason != nullptr) {
      EXPECT_EQ(cause["reason"].text, c.reason);
    }
    EXPECT_EQ(cause.Has("sector"), c.sector.has_value());
    if (c.sector) {
      EXPECT_EQ(cause["sector"].number, *c.sector);
    }
  }
  ExpectUnchanged();
}

std::string CaseName(const ::testing::TestParamInfo<CauseCase>& param_info) {
  return param_info.param.name;
}

INSTANTIATE_TEST_SUITE_P(RealFaults, CauseE2eTest,
                         ::testing::ValuesIn(kCauseCases), CaseName);

/// The cases a dry run meets as the real run does.
std::vector<CauseCase> RehearsedCases() {
  std::vector<CauseCase> cases;
  for (const CauseCase& c : kCauseCases)
    if (c.rehearsed) cases.push_back(c);
  return cases;
}

class DryRunRehearsalE2eTest : public CauseE2eTest {};

TEST_P(DryRunRehearsalE2eTest, EndsAsTheRealRunWouldWithoutALock) {
  const CauseCase& c = GetParam();
  RAMPARO_NEEDS_STRACE();
  const std::string real_log = (output_.path() / "real.strace").string();
  const std::string dry_log = (output_.path() / "dry.strace").string();
  const std::optional<ProcessResult> real = Run({}, real_log);
  const std::optional<ProcessResult> dry = Run({"--dry-run"}, dry_log);
  if (!real || !dry) GTEST_SKIP() << cannot_run_;
  EXPECT_EQ(dry->status, ExitStatus::Exited(c.status));
  EXPECT_EQ(dry->status, real->status);
  // The same report, address and all, and the same cause.
  const auto last_line = [](const std::string& text) {
    const std::size_t end = text.rfind("\r\n");
    const std::size_t start = text.rfind("\r\n", end - 1);
    return text.substr(start + 2, end - start - 2);
  };
  EXPECT_EQ(last_line(dry->stdout_bytes), last_line(real->stdout_bytes));
  EXPECT_THAT(last_line(real->stdout_bytes), HasSubstr(c.message));
  EXPECT_EQ(dry->stderr_bytes, real->stderr_bytes);
  EXPECT_EQ(dry->stderr_bytes, ExpectedStderr());
  // No lock taken: only asked about.
  const std::string dry_calls = ReadText(dry_log);
  EXPECT_THAT(dry_calls, Not(HasSubstr("F_OFD_SETLK")));
  EXPECT_THAT(dry_calls, Not(HasSubstr("F_SETLK")));
  if (c.locks) {
    EXPECT_THAT(ReadText(real_log), HasSubstr("F_OFD_SETLK"));
    EXPECT_THAT(dry_calls, HasSubstr("F_OFD_GETLK"));
  }
  ExpectUnchanged();
}

INSTANTIATE_TEST_SUITE_P(RealFaults, DryRunRehearsalE2eTest,
                         ::testing::ValuesIn(RehearsedCases()), CaseName);

}  // namespace
}  // namespace ramparo::e2e

namespace ramparo::e2e {
namespace {

/// A folder without twdata.dat, which the run may write or not.
struct MissingFileCase {
  const char* name;
  bool writable;
  std::vector<std::string> arguments;
};

void PrintTo(const MissingFileCase& c, std::ostream* out) { *out << c.name; }

class MissingFileE2eTest
    : public E2eTest,
      public ::testing::WithParamInterface<MissingFileCase> {};

TEST_P(MissingFileE2eTest, IsToldAndNeverMade) {
  const MissingFileCase& c = GetParam();
  RAMPARO_NEEDS_STRACE();
  ScratchDirectory output;
  const fs::path game = scratch_.path() / "game";
  fs::create_directory(game);
  Command tool = RamparoAtFrozenTime(c.arguments, kNoon);
  tool.working_directory = game;
  const std::string log = (output.path() / "opens.strace").string();
  std::vector<std::string> outer = Strace({"-e", "trace=open,openat"}, log);
  if (!c.writable) {
    fs::permissions(game, fs::perms::owner_read | fs::perms::owner_exec |
                              fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    // Root writes any folder: its run becomes nobody's.
    if (geteuid() == 0) {
      if (const std::optional<std::string> cannot =
              ReadyForNobody(tool, scratch_.path(), {game}))
        GTEST_SKIP() << "cannot run as nobody: " << *cannot;
      const std::vector<std::string> as_nobody = AsNobody();
      outer.insert(outer.end(), as_nobody.begin(), as_nobody.end());
    }
  }
  tool.wrapper.insert(tool.wrapper.begin(), outer.begin(), outer.end());
  const ProcessResult result = RunRedirected(tool, output.path());
  // A failure of its own, told apart from a universe with nothing to pick.
  EXPECT_EQ(result.status, ExitStatus::Exited(53));
  EXPECT_THAT(result.stdout_bytes,
              ::testing::EndsWith(std::string(kOpening) + "\r\n" + kNoFile));
  EXPECT_EQ(result.stderr_bytes,
            "ramparo: there is no twdata.dat (in any letter case) in " +
                fs::canonical(game).string() +
                "; nothing was changed or created\n");
  EXPECT_TRUE(fs::is_empty(game));
  // Not even tried: no open that could have made it.
  const std::string opens = ReadText(log);
  EXPECT_THAT(opens, HasSubstr("twdata.dat"));
  EXPECT_THAT(opens, Not(HasSubstr("O_CREAT")));
}

INSTANTIATE_TEST_SUITE_P(
    NoFile, MissingFileE2eTest,
    ::testing::Values(MissingFileCase{"WritableFolder", true, {"/F250"}},
                      MissingFileCase{"ReadOnlyFolder", false, {"/F250"}},
                      MissingFileCase{"DryRunInAReadOnlyFolder", false,
                                      {"--dry-run", "/F250"}}),
    [](const ::testing::TestParamInfo<MissingFileCase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace ramparo::e2e

namespace ramparo::e2e {
namespace {

/// Which open is made to fail, with strace's -P and the count of its
/// calls there.
enum class Opened { kWorkingFolder, kNamedFolder, kFile, kJournalFolder };

/// An open that runs out of memory or of file handles: the error number
/// says so, wherever the open is.
struct OpenFaultCase {
  const char* name;
  Opened opened;
  const char* error;  ///< the errno injected
  int status;
  const char* message;
};

void PrintTo(const OpenFaultCase& c, std::ostream* out) { *out << c.name; }

const OpenFaultCase kOpenFaultCases[] = {
    {"WorkingFolderWithoutMemory", Opened::kWorkingFolder, "ENOMEM", 7,
     "Out of memory"},
    {"WorkingFolderWithoutAHandle", Opened::kWorkingFolder, "EMFILE", 67,
     "Too many files"},
    {"WorkingFolderWithoutAHandleInTheSystem", Opened::kWorkingFolder,
     "ENFILE", 67, "Too many files"},
    {"NamedFolderWithoutMemory", Opened::kNamedFolder, "ENOMEM", 7,
     "Out of memory"},
    {"NamedFolderWithoutAHandle", Opened::kNamedFolder, "EMFILE", 67,
     "Too many files"},
    {"FileWithoutMemory", Opened::kFile, "ENOMEM", 7, "Out of memory"},
    {"FileWithoutAHandle", Opened::kFile, "EMFILE", 67, "Too many files"},
    {"JournalFolderWithoutAHandle", Opened::kJournalFolder, "EMFILE", 67,
     "Too many files"},
};

/// `text` without strace's own notes ("strace: Requested path ...").
std::string WithoutStraceNotes(const std::string& text) {
  std::string kept;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    if (!line.starts_with("strace: ")) kept += line;
    start = end;
  }
  return kept;
}

class OpenFaultE2eTest : public E2eTest,
                         public ::testing::WithParamInterface<OpenFaultCase> {
 protected:
  void SetUp() override {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    fs::create_directory(Game());
    ASSERT_TRUE(universe::WriteFile((Game() / "twdata.dat").string(), before_));
  }

  fs::path Game() const { return scratch_.path() / "game"; }
  fs::path Journal() const { return logs_.path() / "changes.log"; }

  /// The run with `extra` arguments, the open failing as the case says.
  ProcessResult Run(const std::vector<std::string>& extra) {
    const OpenFaultCase& c = GetParam();
    const std::string game = fs::canonical(Game()).string();
    std::vector<std::string> arguments = extra;
    // The folder's open comes first, then the file's, made in the folder.
    std::string path = game;
    std::string when = c.opened == Opened::kFile ? "2" : "1";
    switch (c.opened) {
      case Opened::kWorkingFolder:
        path = ".";
        break;
      case Opened::kJournalFolder:
        path = fs::canonical(logs_.path()).string();
        arguments.push_back("--journal=" + Journal().string());
        [[fallthrough]];
      default:
        arguments.insert(arguments.begin(), {"-C", game});
        break;
    }
    arguments.push_back("/F250");
    Command tool = RamparoAtFrozenTime(arguments, kNoon);
    if (c.opened == Opened::kWorkingFolder) tool.working_directory = Game();
    const std::vector<std::string> strace = Strace(
        {"-P", path, "-e",
         std::string("inject=openat,openat2:error=") + c.error +
             ":when=" + when});
    tool.wrapper.insert(tool.wrapper.begin(), strace.begin(), strace.end());
    ProcessResult result = RunRedirected(tool, output_.path());
    result.stderr_bytes = WithoutStraceNotes(result.stderr_bytes);
    return result;
  }

  universe::Bytes before_ = universe::MakeSampleUniverse(551);
  ScratchDirectory logs_;
  ScratchDirectory output_;
};

TEST_P(OpenFaultE2eTest, GivesTheErrorNumberOfWhatRanOut) {
  const OpenFaultCase& c = GetParam();
  const ProcessResult plain = Run({});
  EXPECT_EQ(plain.status, ExitStatus::Exited(c.status)) << plain.stderr_bytes;
  EXPECT_THAT(plain.stdout_bytes,
              MatchesRegex("(.|\r|\n)*\r\n" + std::string(c.message) +
                           " in module RAMPARO  at address "
                           "[0-9A-F]{4}:[0-9A-F]{4}\r\n"));
  // One line, in the OS's words.
  EXPECT_THAT(plain.stderr_bytes,
              MatchesRegex("ramparo: [^\n]*\\(" + std::string(c.error) +
                           "\\)[^\n]*\n"));

  const ProcessResult json = Run({"--json"});
  EXPECT_EQ(json.status, ExitStatus::Exited(c.status));
  const std::optional<JsonValue> object = ParseJson(json.stdout_bytes);
  ASSERT_TRUE(object) << json.stdout_bytes;
  const JsonValue& error = (*object)["error"];
  EXPECT_EQ(error["number"].number, c.status);
  EXPECT_EQ(error["message"].text, c.message);
  EXPECT_EQ(error["cause"]["os_error"].text, c.error);
  const std::string game = fs::canonical(Game()).string();
  switch (c.opened) {
    case Opened::kWorkingFolder:
    case Opened::kNamedFolder:
      EXPECT_EQ(error["cause"]["operation"].text, "enter");
      EXPECT_EQ(error["cause"]["path"].text, game);
      break;
    case Opened::kFile:
      EXPECT_EQ(error["cause"]["operation"].text, "open");
      EXPECT_EQ(error["cause"]["path"].text, game + "/twdata.dat");
      break;
    case Opened::kJournalFolder:
      EXPECT_THAT(error["cause"]["path"].text,
                  HasSubstr(fs::canonical(logs_.path()).string()));
      break;
  }
  EXPECT_EQ(Differences(universe::ReadFile((Game() / "twdata.dat").string()),
                        before_),
            "");
  EXPECT_FALSE(fs::exists(Journal()));
}

INSTANTIATE_TEST_SUITE_P(
    RealFaults, OpenFaultE2eTest, ::testing::ValuesIn(kOpenFaultCases),
    [](const ::testing::TestParamInfo<OpenFaultCase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace ramparo::e2e
