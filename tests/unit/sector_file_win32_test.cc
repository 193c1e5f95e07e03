// The sector file on the Windows file system, with Windows's own sharing,
// attributes and byte-range locks.
#include <gtest/gtest.h>

#include <functional>

#include "support/fake_platform.h"
#include "support/sector_file_errors.h"
#include "tool/record/sector_file.h"
#include "universe.h"
#include "windows/missing_drive.h"
#include "windows/scratch_directory.h"
#include "windows/unique_handle.h"
#include "windows/whole_file.h"

namespace ramparo {
namespace {

using win32_test::OpenShared;
using win32_test::ReadWholeFile;
using win32_test::ScratchDirectory;
using win32_test::UniqueHandle;
using win32_test::WriteWholeFile;

constexpr int32_t kSector1 = RecordPosition(1);
constexpr int32_t kSector1000 = RecordPosition(1000);

// Fixture that gives each test its own directory, the real file system and a fake timer. Each test
// makes its own SectorFile, and checks the result by reading the file's bytes back through
// DataPath() rather than through the class under test.
class Win32SectorFileTest : public ::testing::Test {
 protected:
  std::wstring DataPath() const { return dir_.Join(L"twdata.dat"); }

  /// Opens, reads and claims `position`, sets the three fighter fields and
  /// writes the record back; the error number, or 0.
  int PlaceFighters(SectorFile& file, int32_t position, int16_t count) {
    // Opens and closes `file` itself, so the caller must pass one that is not open. The owner is
    // the port number plus 1151, narrowed to 16 bits: port 9 gives 1160, while port 31617 gives
    // 32768, which wraps to -32768.
    return ErrorOf([&] {
      file.OpenSectorFile();
      SectorRecord record;
      file.ReadSectorRecord(position, record);
      file.ClaimSectorRecord(position, record);
      record.SetField(kFighterCountOffset, count);
      record.SetField(kFighterModeOffset, 1);
      record.SetField(kFighterOwnerOffset,
                      static_cast<int16_t>(record.PortNumber() + 1151));
      file.WriteSectorRecord(position, record);
      file.CloseSectorFile();
    });
  }

  ScratchDirectory dir_;
  std::unique_ptr<FileSystem> real_ = MakeRealFileSystem();
  /// Waits for a lock run out at once.
  FakeTimer timer_;
};

TEST_F(Win32SectorFileTest, MissingFileIsNotMade) {
  SectorFile file(*real_, timer_);
  EXPECT_EQ(ErrorOf([&] { file.OpenSectorFile(); }), 53);
  // Looks at the disk as well as the error, since an open that creates the file would leave an
  // empty one behind.
  EXPECT_EQ(GetFileAttributesW(DataPath().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Win32SectorFileTest, WriteBackChangesOnlyTheFighterFields) {
  universe::Bytes data = universe::MakeBareUniverse(11);
  // Port 31617 is the smallest whose owner value no longer fits in 16 signed bits.
  universe::SetSector(data, 1000, 31617, 0);
  ASSERT_TRUE(WriteWholeFile(DataPath(), data));
  SectorFile file(*real_, timer_);
  ASSERT_EQ(PlaceFighters(file, kSector1000, 249), 0);
  // The same three edits are made to the copy in memory, so comparing whole files also catches a
  // stray byte changed in any other field or sector.
  universe::SetField(data, 1000, kFighterCountOffset, 249);
  universe::SetField(data, 1000, kFighterModeOffset, 1);
  universe::SetField(data, 1000, kFighterOwnerOffset, -32768);
  EXPECT_EQ(ReadWholeFile(DataPath()), data);
}

TEST_F(Win32SectorFileTest, CutShortRecordEndsTheFileWhereItEnds) {
  // The file ends just after sector 1's FighterCount.
  universe::Bytes data = universe::MakeBareUniverse(12, kSector1 - 1 + 106);
  universe::SetSector(data, 1, 9, 0);
  ASSERT_TRUE(WriteWholeFile(DataPath(), data));
  SectorFile file(*real_, timer_);
  ASSERT_EQ(PlaceFighters(file, kSector1, 3), 0);
  // The 20 bytes missing from a 126-byte record are expected back as zeros before the fields are
  // set, and the file must end right after record 1.
  data.resize(kSector1 - 1 + kRecordSize, 0);
  universe::SetField(data, 1, kFighterCountOffset, 3);
  universe::SetField(data, 1, kFighterModeOffset, 1);
  universe::SetField(data, 1, kFighterOwnerOffset, 1160);
  EXPECT_EQ(ReadWholeFile(DataPath()), data);
}

TEST_F(Win32SectorFileTest, NameInOtherCaseIsTheSameFile) {
  // Windows matches names without regard to case, so the lower-case open finds this file. Its
  // three bytes must survive, as opening neither truncates nor replaces it.
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"TWDATA.DAT"), {1, 2, 3}));
  SectorFile file(*real_, timer_);
  file.OpenSectorFile();
  file.CloseSectorFile();
  EXPECT_EQ(file.name(), "twdata.dat");
  EXPECT_EQ(ReadWholeFile(DataPath()), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(Win32SectorFileTest, OpenFailures) {
  struct Case {
    const char* name;
    // Puts the obstacle at `path`. A handle that has to stay open during the test goes into
    // `holder`, which outlives the call. It returns void because the ASSERT macros need that.
    std::function<void(const std::wstring& path, UniqueHandle& holder)> arrange;
    int error;
  };
  const Case cases[] = {
      {"DirectoryOfThatName",
       [](const std::wstring& path, UniqueHandle&) {
         ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
       },
       75},
      {"HeldWithoutSharing",
       [](const std::wstring& path, UniqueHandle& holder) {
         ASSERT_TRUE(WriteWholeFile(path, {1}));
         // A share mode of 0 makes Windows refuse every other open of the file for as long as this
         // handle lives.
         holder.Reset(OpenShared(path, 0, GENERIC_READ));
         ASSERT_TRUE(holder.valid());
       },
       70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case keeps the directory made by the first from blocking the file of
    // the second. It is declared before the handle, so the handle is closed first.
    ScratchDirectory own;  // the current directory for this case
    UniqueHandle holder;
    c.arrange(own.Join(L"twdata.dat"), holder);
    SectorFile file(*real_, timer_);
    EXPECT_EQ(ErrorOf([&] { file.OpenSectorFile(); }), c.error);
    // Nothing stayed open: a second open fails the same way, not as an
    // open while open.
    EXPECT_EQ(ErrorOf([&] { file.OpenSectorFile(); }), c.error);
  }
}

TEST_F(Win32SectorFileTest, ReaderThatSharesOnlyReadingLeavesReadAccess) {
  ASSERT_TRUE(WriteWholeFile(DataPath(), {1}));
  // With only reading shared, Windows refuses an open that asks for write access but allows one
  // that asks just to read.
  UniqueHandle reader(OpenShared(DataPath(), FILE_SHARE_READ, GENERIC_READ));
  ASSERT_TRUE(reader.valid());
  SectorFile file(*real_, timer_);
  // Opened for reading alone: the write-back is refused, and the file
  // stays as it was.
  EXPECT_EQ(PlaceFighters(file, kSector1, 5), 75);
  EXPECT_EQ(ReadWholeFile(DataPath()), universe::Bytes{1});
}

TEST_F(Win32SectorFileTest, ReadOnlyFileIsReadButNotWritten) {
  universe::Bytes data = universe::MakeBareUniverse(13);
  universe::SetSector(data, 1, 77, 0);
  ASSERT_TRUE(WriteWholeFile(DataPath(), data));
  if (!win32_test::MakeReadOnly(DataPath()))
    GTEST_SKIP() << "the read-only attribute does not bind this user";
  SectorFile file(*real_, timer_);
  file.OpenSectorFile();
  SectorRecord record;
  file.ReadSectorRecord(kSector1, record);
  EXPECT_EQ(record.PortNumber(), 77);
  // PlaceFighters opens the file again, so it must be closed here first.
  file.CloseSectorFile();
  EXPECT_EQ(PlaceFighters(file, kSector1, 5), 75);
  EXPECT_EQ(ReadWholeFile(DataPath()), data);
}

TEST_F(Win32SectorFileTest, RecordLockedByAnotherHandle) {
  universe::Bytes data = universe::MakeBareUniverse(14);
  universe::SetSector(data, 1, 5, 0);
  ASSERT_TRUE(WriteWholeFile(DataPath(), data));
  // Windows ties byte-range locks to the handle, so a second handle in this same process conflicts
  // just as another program's would.
  UniqueHandle other(
      OpenShared(DataPath(), FILE_SHARE_READ | FILE_SHARE_WRITE));
  ASSERT_TRUE(other.valid());
  OVERLAPPED at{};
  // Record positions count from 1 and lock offsets from 0. The lock covers the 126 bytes of record
  // 1 and stops short of record 2.
  at.Offset = static_cast<DWORD>(kSector1 - 1);
  ASSERT_TRUE(LockFileEx(other.get(),
                         LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                         126, 0, &at));
  {
    SectorFile file(*real_, timer_);
    file.OpenSectorFile();
    SectorRecord record;
    EXPECT_EQ(ErrorOf([&] { file.ClaimSectorRecord(kSector1, record); }), 70);
    // The claim must have waited before giving up with 70. The fake timer makes those waits take
    // no real time.
    EXPECT_FALSE(timer_.sleeps.empty());
    // A neighbour's record is free all the while.
    EXPECT_EQ(
        ErrorOf([&] { file.ClaimSectorRecord(RecordPosition(2), record); }), 0);
  }
  // Let go while the run waits, the record is claimed and written.
  timer_.on_sleep = [&] {
    // Unlocking needs exactly the offset and length that were locked. The hook runs at every
    // sleep, so a later call may find nothing to unlock, and its result is ignored. It refers to
    // locals of this test, so nothing may sleep on timer_ once they are gone.
    OVERLAPPED again = at;
    UnlockFileEx(other.get(), 0, 126, 0, &again);
  };
  SectorFile file(*real_, timer_);
  EXPECT_EQ(PlaceFighters(file, kSector1, 1), 0);
  EXPECT_EQ(
      universe::GetField(ReadWholeFile(DataPath()), 1, kFighterCountOffset), 1);
}

TEST_F(Win32SectorFileTest, NamedDirectoryFailures) {
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"plain.dat"), {1}));
  // A plain file used as a directory and a directory that does not exist give the same error, 76;
  // a drive that does not exist gives 68.
  std::vector<std::pair<std::string, int>> cases = {
      {dir_.Utf8(L"plain.dat"), 76},
      {dir_.Utf8(L"no-such-dir"), 76},
  };
  // MissingDrive() gives 0 when it has no letter to offer, and the drive case is then left out.
  if (const char drive = win32_test::MissingDrive())
    cases.emplace_back(std::string(1, drive) + ":\\games", 68);
  for (const auto& [directory, error] : cases) {
    SectorFileOptions options;
    options.directory = directory;
    SectorFile file(*real_, timer_, options);
    EXPECT_EQ(ErrorOf([&] { file.OpenSectorFile(); }), error) << directory;
    // The second open must report the same error, which shows that the failed one did not leave
    // the object open.
    EXPECT_EQ(ErrorOf([&] { file.OpenSectorFile(); }), error) << directory;
  }
}

}  // namespace
}  // namespace ramparo
