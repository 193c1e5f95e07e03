/*
 * Drives SectorFile through the real file system, in a temporary folder that the fixture makes
 * current, so that the default search finds twdata.dat there. The faults come from the system
 * itself: file modes, a size limit, a lock held through another open file, a folder that is gone.
 * Steps that would change the process for good run in a forked child, which hands its result back
 * as its exit status. Several tests then compare the file's bytes or the folder with what stood
 * there before.
 */
#include "tool/record/sector_file.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "support/fake_platform.h"
#include "support/in_process_run.h"
#include "support/sector_file_errors.h"
#include "universe.h"

namespace ramparo {
namespace {

namespace fs = std::filesystem;

// Positions count from 1: sector 1 is at 19153, one more than its byte offset 19152.
constexpr int32_t kSector1 = RecordPosition(1);
constexpr int32_t kSector1000 = RecordPosition(1000);

// The same operations against the real file system and real faults.
class RealSectorFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / "ramparo-file-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so dir_ can be taken from pattern only
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The folder must be left before it is removed; otherwise the next SetUp would ask for a
    // current directory that no longer exists.
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  std::string DataPath() const { return dir_ + "/twdata.dat"; }

  /// Runs `body` in a child process and returns its exit status.
  static int InChild(const std::function<int()>& body) {
    // The child works on a copy of the fixture, so a changed folder, user, limit or signal setting
    // ends with it. A failed EXPECT in there would not reach the parent, which is why bodies
    // return numbers.
    const pid_t pid = fork();
    // _exit skips static destructors and stdio buffers, so output buffered before the fork is not
    // written twice and TearDown runs in the parent alone.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit status keeps 8 bits, enough for the error numbers used here; the bodies' own codes
    // from 100 up mark a failed preparation.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string dir_;
  fs::path previous_;
  std::unique_ptr<FileSystem> real_ = MakeRealFileSystem();
  /// Waits for a lock run out at once.
  FakeTimer timer_;
};

TEST_F(RealSectorFileTest, MissingFileIsNotMade) {
  SectorFile file(*real_, timer_);
  EXPECT_EQ(ErrorOf([&] { file.OpenSectorFile(); }), 53);
  EXPECT_FALSE(fs::exists(DataPath()));
  // An empty folder also rules out a helper file left under another name.
  EXPECT_TRUE(fs::is_empty(fs::path(DataPath()).parent_path()));
}

TEST_F(RealSectorFileTest, UnchangedWriteBackLeavesTheFileAsItWas) {
  universe::Bytes data = universe::MakeSampleUniverse(3);
  ASSERT_TRUE(universe::WriteFile(DataPath(), data));
  SectorFile file(*real_, timer_);
  file.OpenSectorFile();
  SectorRecord record;
  file.ReadSectorRecord(kSector1000, record);
  file.ClaimSectorRecord(kSector1000, record);
  // The record goes back with its fields untouched, so even a write that takes place must leave
  // each byte equal.
  file.WriteSectorRecord(kSector1000, record);
  file.CloseSectorFile();
  EXPECT_EQ(universe::ReadFile(DataPath()), data);
}

TEST_F(RealSectorFileTest, NameInOtherCaseIsUsed) {
  ASSERT_TRUE(universe::WriteFile(dir_ + "/TwData.Dat", {4, 5, 6}));
  SectorFile file(*real_, timer_);
  file.OpenSectorFile();
  file.CloseSectorFile();
  EXPECT_EQ(file.name(), "TwData.Dat");
  // This holds only where the file system tells letter case apart.
  EXPECT_FALSE(fs::exists(DataPath()));
}

TEST_F(RealSectorFileTest, NamesInSeveralCasesAreRefused) {
  // None is chosen: every one is named, in byte order, whatever the order
  // in which the directory lists them, the exact name among them.
  for (const char* name : {"/TwData.Dat", "/twdata.dat", "/TWDATA.DAT"})
    ASSERT_TRUE(universe::WriteFile(dir_ + name, {1, 2, 3}));
  SectorFile file(*real_, timer_);
  try {
    file.OpenSectorFile();
    ADD_FAILURE() << "opened " << file.name();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.error_number() - kToolFailureClass, 75);
    ASSERT_TRUE(error.cause());
    // In byte order capitals come before small letters: TWDATA.DAT precedes TwData.Dat because 'W'
    // is less than 'w'.
    EXPECT_EQ(error.cause()->reason,
              "holds TWDATA.DAT, TwData.Dat and twdata.dat, each twdata.dat "
              "in another letter case; rename all but the game's");
  }
  EXPECT_EQ(file.name(), "");
}

/// A whole run meets it: refused at the open, told with its cause, and the
/// folder left as it was.
TEST_F(RealSectorFileTest, DirectoryOfThatName) {
  fs::create_directory(DataPath());
  const InProcessResult result = RunInProcess(*real_, {"/F250"});
  EXPECT_EQ(result.status, 75);
  const std::size_t opening = result.stdout_bytes.find("Opening");
  ASSERT_NE(opening, std::string::npos) << result.stdout_bytes;
  // Only the text from "Opening" on is compared; what the run prints before it is not this test's
  // matter.
  EXPECT_EQ(result.stdout_bytes.substr(opening),
            "Opening Twdata.Dat for input/output...\r\n\r\n"
            "Path/File access error in module RAMPARO  at address "
            "0011:0003\r\n");
  EXPECT_EQ(result.stderr_bytes, "ramparo: cannot open " + DataPath() +
                                     ": Is a directory (EISDIR)\n");
  EXPECT_TRUE(fs::is_directory(DataPath()));
  EXPECT_TRUE(fs::is_empty(DataPath()));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()),
            1);
}

TEST_F(RealSectorFileTest, DeletedCurrentDirectory) {
  const std::string doomed = dir_ + "/doomed";
  fs::create_directory(doomed);
  EXPECT_EQ(InChild([&] {
              // Both calls act on the child's own current directory; the parent stays in dir_,
              // which TearDown still has to remove.
              if (chdir(doomed.c_str()) != 0 || rmdir(doomed.c_str()) != 0)
                return 100;
              auto real = MakeRealFileSystem();
              SectorFile file(*real, timer_);
              return ErrorOf([&] { file.OpenSectorFile(); });
            }),
            68);
}

/// In a child process: drops root's privileges to those of nobody.
bool BecomeNobody() {
  // The order matters: once setuid has given up root, the groups can no longer be changed.
  return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

TEST_F(RealSectorFileTest, ReadOnlyFileForAnUnprivilegedUser) {
  universe::Bytes data = universe::MakeSampleUniverse(4);
  universe::SetSector(data, 1, 77, 0);
  ASSERT_TRUE(universe::WriteFile(DataPath(), data));
  ASSERT_EQ(chmod(DataPath().c_str(), 0444), 0);
  // The mode alone binds an ordinary user; root becomes nobody, who must
  // then get to the file through the folders the system chose.
  const bool as_nobody = geteuid() == 0;
  if (as_nobody) {
    // mkdtemp makes the folder with mode 0700, which would keep nobody out before the file's own
    // mode is ever tried.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    // The probe needs a child of its own, since a process that has become nobody cannot turn back
    // into root. An unreachable folder then skips the test instead of failing it.
    const int reach = InChild([&] {
      if (!BecomeNobody()) return 100;
      return access(DataPath().c_str(), R_OK) == 0 ? 0 : 1;
    });
    ASSERT_NE(reach, 100) << "cannot become nobody";
    if (reach != 0)
      GTEST_SKIP() << "nobody cannot reach the temporary folder "
                   << fs::path(dir_).parent_path().string()
                   << " (set TMPDIR to one that other users can enter)";
  }
  EXPECT_EQ(InChild([&] {
              if (as_nobody && !BecomeNobody()) return 100;
              auto real = MakeRealFileSystem();
              SectorFile file(*real, timer_);
              file.OpenSectorFile();
              SectorRecord record;
              file.ReadSectorRecord(kSector1, record);
              // Port 77 proves that the open and the read worked, so the 75 below can only come
              // from the write-back.
              if (record.PortNumber() != 77) return 102;
              file.ClaimSectorRecord(kSector1, record);
              record.SetField(kFighterCountOffset, 5);
              return ErrorOf([&] { file.WriteSectorRecord(kSector1, record); });
            }),
            75);
  EXPECT_EQ(universe::ReadFile(DataPath()), data);
}

TEST_F(RealSectorFileTest, SizeLimitBelowTheEndOfACutShortRecord) {
  // The record ends after its FighterCount, 20 bytes short.
  universe::Bytes data =
      universe::MakeBareUniverse(5, RecordPosition(1) - 1 + 106);
  universe::SetSector(data, 1, 9, 0);
  ASSERT_TRUE(universe::WriteFile(DataPath(), data));
  EXPECT_EQ(InChild([&] {
              // By default SIGXFSZ kills the process; with it ignored, a write past the limit
              // fails with an error that SectorFile can report.
              signal(SIGXFSZ, SIG_IGN);
              rlimit limit{};
              // The file has 19152 + 106 = 19258 bytes and may grow to 19268, but the whole record
              // ends at 19278.
              limit.rlim_cur = limit.rlim_max = data.size() + 10;
              if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
              auto real = MakeRealFileSystem();
              SectorFile file(*real, timer_);
              file.OpenSectorFile();
              SectorRecord record;
              file.ReadSectorRecord(kSector1, record);
              file.ClaimSectorRecord(kSector1, record);
              record.SetField(kFighterCountOffset, 5);
              const int error =
                  ErrorOf([&] { file.WriteSectorRecord(kSector1, record); });
              // The failed write-back closed the file: it opens again.
              if (ErrorOf([&] { file.OpenSectorFile(); }) != 0) return 101;
              return error;
            }),
            61);
  // Whatever part of the longer record fitted under the limit must be gone again, the added length
  // included.
  EXPECT_EQ(universe::ReadFile(DataPath()), data);
}

TEST_F(RealSectorFileTest, RecordLockedByAnotherOpenFile) {
  ASSERT_TRUE(universe::WriteFile(DataPath(), universe::MakeSampleUniverse(6)));
  const int other = open(DataPath().c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = RecordPosition(1) - 1;
  lock.l_len = kRecordSize;
  // An F_OFD_SETLK lock belongs to the open file, not to the process, so it stands in the way of
  // SectorFile's own handle even within this one process.
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0);

  SectorFile file(*real_, timer_);
  file.OpenSectorFile();
  SectorRecord record;
  EXPECT_EQ(ErrorOf([&] { file.ClaimSectorRecord(kSector1, record); }), 70);
  EXPECT_FALSE(timer_.sleeps.empty());
  // A neighbouring record is free.
  EXPECT_EQ(ErrorOf([&] { file.ClaimSectorRecord(RecordPosition(2), record); }),
            0);
  file.CloseSectorFile();
  close(other);
}

}  // namespace
}  // namespace ramparo
