// The Windows file system layer against the real (or Wine's) file system.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "windows/missing_drive.h"
#include "windows/scratch_directory.h"
#include "windows/unique_handle.h"
#include "windows/whole_file.h"

namespace ramparo {
namespace {

using win32_test::Narrow;
using win32_test::OpenShared;
using win32_test::ReadWholeFile;
using win32_test::ScratchDirectory;
using win32_test::UniqueHandle;
using win32_test::WriteWholeFile;

// Gives a test its own scratch directory, which is also the current directory while the test runs,
// and holds that directory through the real file system layer. Tests set up files and folders with
// direct Win32 calls and helpers, then look at them through `files_`, so the layer is checked
// against something other than itself. Handles got through Open and OpenDirectoryOrFail are
// recorded and let go in TearDown, so a failed ASSERT may end a test early. Handles from
// OpenForAppending are not recorded, and the tests that use it close them on the spot.
class Win32FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_handle_ = OpenDirectoryOrFail(dir_.Utf8()); }
  // Runs after the locals of the test body are gone but before the members are, so `files_` can
  // still close the handles and the scratch directory still exists. Files are closed before the
  // directories they were opened in.
  void TearDown() override {
    for (FileHandle handle : opened_) files_->CloseFile(handle);
    for (DirectoryHandle directory : directories_)
      files_->CloseDirectory(directory);
  }

  /// Holds `path` as a directory; it is let go at the end.
  DirectoryHandle OpenDirectoryOrFail(const std::string& path) {
    DirectoryHandle directory = 0;
    // A value-returning function cannot use ASSERT, which returns void, so a failure here is
    // recorded and the test goes on.
    EXPECT_EQ(files_->OpenDirectory(path, &directory), IoFault::kNone) << path;
    directories_.push_back(directory);
    return directory;
  }
  /// Opens `name` in `directory`; the handle is closed at the end.
  IoStatus Open(DirectoryHandle directory, const std::string& name,
                FileAccess access, FileHandle* handle) {
    const IoStatus status = files_->OpenFile(directory, name, access, handle);
    // A refused open gives no handle to record, so tests that expect a fault need no cleanup for
    // it.
    if (status.ok()) opened_.push_back(*handle);
    return status;
  }
  IoStatus Open(const std::string& name, FileAccess access,
                FileHandle* handle) {
    return Open(dir_handle_, name, access, handle);
  }
  FileHandle OpenOrFail(const std::string& name,
                        FileAccess access = FileAccess::kReadWrite) {
    FileHandle handle = 0;
    EXPECT_EQ(Open(name, access, &handle), IoFault::kNone) << name;
    return handle;
  }
  // Closes a handle before the end of the test and takes it off the record. Without the erase,
  // TearDown would close the same value a second time, when it might already stand for another
  // file.
  void Close(FileHandle handle) {
    EXPECT_EQ(files_->CloseFile(handle), IoFault::kNone);
    std::erase(opened_, handle);
  }
  FileStatus StatusOf(FileHandle handle) {
    FileStatus status;
    EXPECT_EQ(files_->GetFileStatus(handle, &status), IoFault::kNone);
    return status;
  }
  int64_t SizeOf(FileHandle handle) { return StatusOf(handle).size; }

  // Members are destroyed in reverse order, so the scratch directory, declared first, outlives the
  // file system object and goes last.
  ScratchDirectory dir_;
  std::unique_ptr<FileSystem> files_ = MakeRealFileSystem();
  DirectoryHandle dir_handle_ = 0;
  std::vector<FileHandle> opened_;
  std::vector<DirectoryHandle> directories_;
};

/// Directories of `letter`s nested below `base` until the path is
/// `length` characters long, made through extended-length paths; removed
/// again, with a twdata.dat in the deepest, at the end.
class DeepDirectory {
 public:
  // Each turn adds a backslash and up to 40 letters, so a name stays far below the limit for one
  // path component. With a base of 50 characters and a length of 250 the path grows to 91, 132,
  // 173, 214 and then, with 36 letters left to add, to 251: the backslash is not counted in the
  // remainder, so the path ends at the length asked for or one beyond.
  DeepDirectory(const std::wstring& base, std::size_t length, wchar_t letter)
      : path_(base) {
    while (path_.size() < length) {
      path_ +=
          L"\\" + std::wstring(std::min<std::size_t>(40, length - path_.size()),
                               letter);
      // On failure `path_` already names the level that could not be made while `made_` does not,
      // and made() tells the failure by that difference. The prefix lifts the MAX_PATH limit,
      // which the deeper levels would otherwise meet.
      if (!CreateDirectoryW((L"\\\\?\\" + path_).c_str(), nullptr)) break;
      made_.push_back(path_);
    }
  }
  // RemoveDirectoryW takes only an empty directory, so the file goes first and the levels follow
  // from the deepest up. A handle still open on the file can keep its name in place and the
  // directory from being removed, so tests close theirs before this runs.
  ~DeepDirectory() {
    DeleteFileW((L"\\\\?\\" + path_ + L"\\twdata.dat").c_str());
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
      RemoveDirectoryW((L"\\\\?\\" + *it).c_str());
  }
  // A copy would remove the same directories a second time.
  DeepDirectory(const DeepDirectory&) = delete;
  DeepDirectory& operator=(const DeepDirectory&) = delete;

  // False as well when the base was already long enough and no level was added.
  bool made() const { return !made_.empty() && made_.back() == path_; }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
  std::vector<std::wstring> made_;
};

// Three reasons for a failed open must come back as three faults under each access mode. A
// directory stands where a file is expected, and Windows by itself answers such an open much as it
// answers a lack of rights, so the layer has to tell the two apart.
TEST_F(Win32FileSystemTest, OpenFaultsAreToldApart) {
  ASSERT_TRUE(CreateDirectoryW(dir_.Join(L"twdata.dat").c_str(), nullptr));
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"held.dat"), {1, 2, 3}));
  // Share mode 0 keeps other opens for reading or writing out for as long as `holder` lives,
  // whichever access they ask for.
  UniqueHandle holder(OpenShared(dir_.Join(L"held.dat"), 0));
  ASSERT_TRUE(holder.valid());

  struct Case {
    std::string name;
    IoFault fault;
  };
  const Case cases[] = {
      {"missing.dat", IoFault::kNotFound},
      {"twdata.dat", IoFault::kIsDirectory},
      {"held.dat", IoFault::kSharingViolation},
  };
  for (const Case& c : cases) {
    for (FileAccess access : {FileAccess::kReadWrite, FileAccess::kWriteOnly,
                              FileAccess::kReadOnly}) {
      FileHandle handle = 0;
      EXPECT_EQ(Open(c.name, access, &handle), c.fault)
          << c.name << " access " << static_cast<int>(access);
    }
  }
}

TEST_F(Win32FileSystemTest, DirectoryRemovedWhileHeld) {
  ASSERT_TRUE(CreateDirectoryW(dir_.Join(L"gone").c_str(), nullptr));
  const DirectoryHandle gone = OpenDirectoryOrFail(dir_.Utf8(L"gone"));
  // The removal must succeed although the layer holds the directory, so holding it does not lock
  // others out. The open that follows then reports a missing path, not a missing file, because it
  // is the folder that is gone.
  ASSERT_TRUE(RemoveDirectoryW(dir_.Join(L"gone").c_str())) << GetLastError();
  FileHandle handle = 0;
  EXPECT_EQ(Open(gone, "twdata.dat", FileAccess::kReadWrite, &handle),
            IoFault::kPathNotFound);
}

TEST_F(Win32FileSystemTest, ReadOnlyFileOpensForReadingOnly) {
  const std::wstring path = dir_.Join(L"twdata.dat");
  ASSERT_TRUE(WriteWholeFile(path, {7, 8, 9}));
  // The rest means something only if the attribute really refuses writing to the user running the
  // test, so the test is skipped where it does not.
  if (!win32_test::MakeReadOnly(path))
    GTEST_SKIP() << "the read-only attribute does not bind this user";
  FileHandle handle = 0;
  EXPECT_EQ(Open("twdata.dat", FileAccess::kReadWrite, &handle),
            IoFault::kAccessDenied);
  EXPECT_EQ(Open("twdata.dat", FileAccess::kWriteOnly, &handle),
            IoFault::kAccessDenied);
  ASSERT_EQ(Open("twdata.dat", FileAccess::kReadOnly, &handle), IoFault::kNone);
  std::array<uint8_t, 3> bytes{};
  std::size_t done = 0;
  EXPECT_EQ(files_->ReadAt(handle, 0, bytes.data(), bytes.size(), &done),
            IoFault::kNone);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(bytes[2], 9);
  EXPECT_EQ(files_->WriteAt(handle, 0, bytes.data(), bytes.size(), &done),
            IoFault::kAccessDenied);
  // `done` still held 3 from the read, so 0 shows that a refused write resets the count.
  EXPECT_EQ(done, 0u);
}

// Windows checks sharing in both directions: the second open must allow the access the first one
// has, and the first must have shared what the second asks for. The game's open does not share
// deletion, so it would fail if our handle had been opened with delete access.
TEST_F(Win32FileSystemTest, OpenLeavesOthersFreeToOpenRenameAndDelete) {
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"twdata.dat"), {1}));
  const FileHandle ours = OpenOrFail("twdata.dat");
  // The game opens it afterwards for reading and writing, sharing both.
  UniqueHandle game(
      OpenShared(dir_.Join(L"twdata.dat"), FILE_SHARE_READ | FILE_SHARE_WRITE));
  EXPECT_TRUE(game.valid()) << GetLastError();
  // The game's handle does not share deletion, so the rename below would fail while it is open.
  // Our own handle stays open through the rename and the deletion, which shows that it shares
  // deletion.
  game.Reset();
  EXPECT_TRUE(MoveFileW(dir_.Join(L"twdata.dat").c_str(),
                        dir_.Join(L"moved.dat").c_str()))
      << GetLastError();
  EXPECT_TRUE(DeleteFileW(dir_.Join(L"moved.dat").c_str())) << GetLastError();
  Close(ours);
}

TEST_F(Win32FileSystemTest, StatusTellsSizeKindAndWhichFile) {
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"one.dat"), {1, 2, 3}));
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"two.dat"), {1, 2, 3, 4, 5}));
  // Two opens of the same file with different access must agree on identity, while a second file
  // must differ. The sizes 3 and 5 keep the two from being mixed up unnoticed.
  const FileStatus one = StatusOf(OpenOrFail("one.dat"));
  const FileStatus one_again =
      StatusOf(OpenOrFail("one.dat", FileAccess::kReadOnly));
  const FileStatus two = StatusOf(OpenOrFail("two.dat"));
  EXPECT_EQ(one.size, 3);
  EXPECT_EQ(two.size, 5);
  EXPECT_TRUE(one.regular);
  EXPECT_TRUE(two.regular);
  EXPECT_EQ(one.identity, one_again.identity);
  EXPECT_NE(one.identity, two.identity);
  // A file keeps its identity under another name.
  ASSERT_TRUE(MoveFileW(dir_.Join(L"one.dat").c_str(),
                        dir_.Join(L"renamed.dat").c_str()))
      << GetLastError();
  // The new name is opened while the handles from the old one are still held, so the identity must
  // come from the file and not from the path it was opened by.
  EXPECT_EQ(StatusOf(OpenOrFail("renamed.dat")).identity, one.identity);
}

TEST_F(Win32FileSystemTest, PositionedTransfers) {
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"twdata.dat"), {}));
  const FileHandle handle = OpenOrFail("twdata.dat");
  std::array<uint8_t, 6> record = {1, 2, 3, 4, 5, 6};
  std::size_t done = 0;
  // Past the end the file grows, with zeros before the record.
  ASSERT_EQ(
      files_->WriteAt(handle, 0x10000, record.data(), record.size(), &done),
      IoFault::kNone);
  EXPECT_EQ(done, 6u);
  // 0x10000 bytes of gap and 6 of record make 0x10006.
  EXPECT_EQ(SizeOf(handle), 0x10006);

  // Reads straddling and beyond the end move what is there, without fault.
  std::array<uint8_t, 6> got{};
  // The file ends at 0x10006, so 3 of the 6 bytes asked for are there: the record's last three, 4,
  // 5 and 6.
  EXPECT_EQ(files_->ReadAt(handle, 0x10003, got.data(), got.size(), &done),
            IoFault::kNone);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(got[0], 4);
  EXPECT_EQ(got[2], 6);
  // A value no transfer here could give, so the 0 expected below must have been written by the
  // read.
  done = 99;
  EXPECT_EQ(files_->ReadAt(handle, 0x20000, got.data(), got.size(), &done),
            IoFault::kNone);
  EXPECT_EQ(done, 0u);
  // Two bytes across the seam: the last zero of the gap and the first byte of the record.
  EXPECT_EQ(files_->ReadAt(handle, 0xFFFF, got.data(), 2, &done),
            IoFault::kNone);
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1], 1);

  // Negative offsets are refused as such, for reads and writes alike. The size checked after
  // closing shows that the refused write left the file's length alone.
  EXPECT_EQ(files_->ReadAt(handle, -1, got.data(), got.size(), &done),
            IoFault::kBadOffset);
  EXPECT_EQ(files_->WriteAt(handle, -126, got.data(), got.size(), &done),
            IoFault::kBadOffset);
  EXPECT_EQ(files_->SyncFile(handle), IoFault::kNone);
  Close(handle);

  // Read back through the helper once the handle is closed, so the result does not rest on the
  // layer's own reads.
  const std::vector<uint8_t> data = ReadWholeFile(dir_.Join(L"twdata.dat"));
  ASSERT_EQ(data.size(), 0x10006u);
  EXPECT_EQ(data[0x10000], 1);
  EXPECT_EQ(data[0xFFFF], 0);
}

TEST_F(Win32FileSystemTest, WriteOnlyHandleCannotRead) {
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"twdata.dat"), {1, 2}));
  const FileHandle handle = OpenOrFail("twdata.dat", FileAccess::kWriteOnly);
  std::array<uint8_t, 2> got{};
  std::size_t done = 0;
  EXPECT_EQ(files_->ReadAt(handle, 0, got.data(), got.size(), &done),
            IoFault::kAccessDenied);
  // The same handle does write, so the refused read comes from the access asked for and not from a
  // bad handle.
  EXPECT_EQ(files_->WriteAt(handle, 1, got.data(), got.size(), &done),
            IoFault::kNone);
  EXPECT_EQ(done, 2u);
}

TEST_F(Win32FileSystemTest, ReserveKeepsTheSizeAndTruncateShortens) {
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"twdata.dat"),
                             std::vector<uint8_t>(100, 0xAB)));
  const FileHandle handle = OpenOrFail("twdata.dat");
  // A range inside the file changes nothing.
  EXPECT_EQ(files_->ReserveRange(handle, 0, 100), IoFault::kNone);
  EXPECT_EQ(SizeOf(handle), 100);
  // One that ends beyond it allocates room, where the file system can
  // (Wine cannot); the file ends where it ended, until a write there
  // lengthens it.
  const IoStatus reserved = files_->ReserveRange(handle, 200, 126);
  // The range ends at 200 + 126 = 326, well past the 100 bytes of the file. Either answer is
  // accepted, but in both cases the size must stay 100: reserved room must not show up as file
  // content.
  EXPECT_TRUE(reserved.ok() || reserved == IoFault::kNotSupported)
      << static_cast<int>(reserved.fault) << " " << reserved.os_error;
  EXPECT_EQ(SizeOf(handle), 100);
  const std::array<uint8_t, 2> put{1, 2};
  std::size_t done = 0;
  // Two bytes at 324 end at 326, the very end of the reserved range, and only now does the file
  // grow.
  EXPECT_EQ(files_->WriteAt(handle, 324, put.data(), put.size(), &done),
            IoFault::kNone);
  EXPECT_EQ(SizeOf(handle), 326);
  std::array<uint8_t, 2> got{};
  // Offset 99 is the last original byte and 100 the first of the gap, which must read as zero
  // whether or not room was reserved.
  EXPECT_EQ(files_->ReadAt(handle, 99, got.data(), got.size(), &done),
            IoFault::kNone);
  EXPECT_EQ(got[0], 0xAB);
  EXPECT_EQ(got[1], 0);
  // Transfers use their own offsets, so the file pointer does not matter.
  EXPECT_EQ(files_->TruncateFile(handle, 100), IoFault::kNone);
  EXPECT_EQ(SizeOf(handle), 100);
  // The refused call must leave the file as it was, which the comparison after closing confirms.
  EXPECT_EQ(files_->TruncateFile(handle, -1), IoFault::kBadOffset);
  Close(handle);
  EXPECT_EQ(ReadWholeFile(dir_.Join(L"twdata.dat")),
            std::vector<uint8_t>(100, 0xAB));
}

// Windows ties a range lock to the handle that took it, so handles of one process conflict with
// each other and three of them can stand in for separate programs. The last argument of
// TryLockRange asks for an exclusive lock when true and a shared one when false.
TEST_F(Win32FileSystemTest, RangeLocksConflictAcrossHandlesUntilClosed) {
  ASSERT_TRUE(
      WriteWholeFile(dir_.Join(L"twdata.dat"), std::vector<uint8_t>(1000, 0)));
  const FileHandle first = OpenOrFail("twdata.dat");
  const FileHandle second = OpenOrFail("twdata.dat");
  const FileHandle reader = OpenOrFail("twdata.dat", FileAccess::kReadOnly);

  // Covers bytes 252 to 377. The one-byte request below meets just the last of them, and the
  // neighbours, 126 to 251 and 378 to 503, touch the range without overlapping it.
  ASSERT_EQ(files_->TryLockRange(first, 252, 126, true), IoFault::kNone);
  EXPECT_EQ(files_->TryLockRange(second, 252, 126, true),
            IoFault::kSharingViolation);
  EXPECT_EQ(files_->TryLockRange(second, 377, 1, false),
            IoFault::kSharingViolation);
  // The neighbouring records are free.
  EXPECT_EQ(files_->TryLockRange(second, 126, 126, true), IoFault::kNone);
  EXPECT_EQ(files_->TryLockRange(second, 378, 126, true), IoFault::kNone);
  // Shared locks go together, and keep an exclusive one out.
  EXPECT_EQ(files_->TryLockRange(reader, 504, 126, false), IoFault::kNone);
  EXPECT_EQ(files_->TryLockRange(first, 504, 126, false), IoFault::kNone);
  EXPECT_EQ(files_->TryLockRange(second, 504, 126, true),
            IoFault::kSharingViolation);

  // Closing releases every lock of the handle at once.
  Close(first);
  EXPECT_EQ(files_->TryLockRange(second, 252, 126, true), IoFault::kNone);
  Close(reader);
  // This range had two shared holders, `first` and `reader`, so the exclusive lock succeeds only
  // after both are closed.
  EXPECT_EQ(files_->TryLockRange(second, 504, 126, true), IoFault::kNone);
}

TEST_F(Win32FileSystemTest, DirectoriesWithNamesOutsideTheAnsiCodePage) {
  // Letters outside the ANSI code page must survive the round trip, for
  // the current directory and for a named one alike.
  ScratchDirectory current(L"ramparo-\u00fc\u03a9\u4e16");
  // An empty path stands for the current directory, which `current` has just become.
  const DirectoryHandle here = OpenDirectoryOrFail("");
  ASSERT_TRUE(WriteWholeFile(current.Join(L"twdata.dat"), {3, 2}));
  FileHandle in_current = 0;
  ASSERT_EQ(Open(here, "twdata.dat", FileAccess::kReadOnly, &in_current),
            IoFault::kNone);
  EXPECT_EQ(SizeOf(in_current), 2);

  ASSERT_TRUE(
      CreateDirectoryW(dir_.Join(L"\u00e9\u0416\u6587").c_str(), nullptr));
  ASSERT_TRUE(
      WriteWholeFile(dir_.Join(L"\u00e9\u0416\u6587\\twdata.dat"), {4}));
  const DirectoryHandle named =
      OpenDirectoryOrFail(dir_.Utf8(L"\u00e9\u0416\u6587"));
  FileHandle handle = 0;
  ASSERT_EQ(Open(named, "twdata.dat", FileAccess::kReadOnly, &handle),
            IoFault::kNone);
  EXPECT_EQ(SizeOf(handle), 1);

  // The name is already found whatever its case.
  std::vector<std::string> found = {"stale"};
  // The list starts with a stale entry to show that the call clears it. It stays empty because the
  // file system ignores case, so opening the name as given already finds the file and there is no
  // other spelling to offer.
  EXPECT_EQ(files_->FindNamesIgnoringCase(named, "TWDATA.DAT", &found),
            IoFault::kNone);
  EXPECT_TRUE(found.empty());
}

TEST_F(Win32FileSystemTest, RelativeDirectoryStaysTheOneFirstMeant) {
  ASSERT_TRUE(CreateDirectoryW(dir_.Join(L"game").c_str(), nullptr));
  // Opened by a relative name on purpose: the path must be settled now, not when a file is opened
  // later.
  const DirectoryHandle game = OpenDirectoryOrFail("game");
  // The current directory changes; the directory held does not.
  ScratchDirectory elsewhere;
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"game\\twdata.dat"), {1, 2, 3}));
  ASSERT_TRUE(WriteWholeFile(elsewhere.Join(L"twdata.dat"), {1}));
  FileHandle handle = 0;
  ASSERT_EQ(Open(game, "twdata.dat", FileAccess::kReadOnly, &handle),
            IoFault::kNone);
  // The sizes tell the files apart: 3 bytes in the folder first meant, 1 byte in the new current
  // directory.
  EXPECT_EQ(SizeOf(handle), 3);
}

TEST_F(Win32FileSystemTest, DirectoryFaults) {
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"plain.dat"), {1}));
  struct Case {
    std::string path;
    IoFault fault;
    /// The error the words come from, which must say what the fault says:
    /// a missing folder is a missing path, never a missing file.
    DWORD os_error;
  };
  std::vector<Case> cases = {
      {dir_.Utf8(L"plain.dat"), IoFault::kPathNotFound, ERROR_DIRECTORY},
      {dir_.Utf8(L"plain.dat\\game"), IoFault::kPathNotFound,
       ERROR_PATH_NOT_FOUND},
      {dir_.Utf8(L"no-such-dir"), IoFault::kPathNotFound,
       ERROR_PATH_NOT_FOUND},
      {dir_.Utf8(L"no-such-dir\\game"), IoFault::kPathNotFound,
       ERROR_PATH_NOT_FOUND},
  };
  // Yields 0 when there is no drive letter to use, and the drive cases are then left out.
  if (const char drive = win32_test::MissingDrive()) {
    for (const char* rest : {":\\", ":\\games", ":\\games\\tw2002"})
      cases.push_back({std::string(1, drive) + rest, IoFault::kNoDevice,
                       ERROR_INVALID_DRIVE});
  }
  for (const Case& c : cases) {
    DirectoryHandle directory = 0;
    const IoStatus status = files_->OpenDirectory(c.path, &directory);
    EXPECT_EQ(status, c.fault) << c.path;
    // The fault and the system error are compared separately, since a right fault could still
    // carry an error that describes something else.
    EXPECT_EQ(status.os_error, static_cast<int32_t>(c.os_error)) << c.path;
  }
}

TEST_F(Win32FileSystemTest, FileInADeepDirectoryBeyondMaxPath) {
  // A current directory as deep as Windows allows one; the name joined to
  // it reaches past MAX_PATH.
  DeepDirectory current(dir_.path(), MAX_PATH - 10, L'c');
  ASSERT_TRUE(current.made()) << GetLastError();
  ASSERT_TRUE(SetCurrentDirectoryW(current.path().c_str())) << GetLastError();
  const DirectoryHandle here = OpenDirectoryOrFail("");
  // Windows does not remove a directory that is a process's current one, so the process must leave
  // it before `current` is destroyed. It also makes the open below depend on the held directory
  // alone.
  SetCurrentDirectoryW(dir_.path().c_str());
  ASSERT_TRUE(
      WriteWholeFile(L"\\\\?\\" + current.path() + L"\\twdata.dat", {}));
  FileHandle handle = 0;
  // The directory is 250 or 251 characters long, and the backslash and name add 11, which passes
  // MAX_PATH (260).
  ASSERT_EQ(Open(here, "twdata.dat", FileAccess::kReadWrite, &handle),
            IoFault::kNone);
  Close(handle);

  // A named directory longer than MAX_PATH itself, given without the
  // extended-length prefix.
  DeepDirectory named(dir_.path(), MAX_PATH + 40, L'n');
  ASSERT_TRUE(named.made()) << GetLastError();
  // The directory is at least 300 characters long and comes without the prefix, so the layer has
  // to cope with the length itself.
  const DirectoryHandle beyond = OpenDirectoryOrFail(Narrow(named.path()));
  ASSERT_TRUE(
      WriteWholeFile(L"\\\\?\\" + named.path() + L"\\twdata.dat", {}));
  ASSERT_EQ(Open(beyond, "twdata.dat", FileAccess::kReadWrite, &handle),
            IoFault::kNone);
  EXPECT_EQ(SizeOf(handle), 0);
  Close(handle);
}

TEST_F(Win32FileSystemTest, PathStatusIsTheStatusOfTheFileOpen) {
  ASSERT_TRUE(CreateDirectoryW(dir_.Join(L"game").c_str(), nullptr));
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"game\\twdata.dat"), {1, 2, 3}));
  const DirectoryHandle game = OpenDirectoryOrFail(dir_.Utf8(L"game"));
  FileHandle handle = 0;
  ASSERT_EQ(Open(game, "twdata.dat", FileAccess::kReadWrite, &handle),
            IoFault::kNone);
  const FileStatus open = StatusOf(handle);
  Close(handle);
  // Another program that holds the file unshared does not hide it.
  UniqueHandle holder(OpenShared(dir_.Join(L"game\\twdata.dat"), 0));
  // The file is now held with share mode 0, so a status query that asked to read or write its data
  // would meet a sharing violation.
  ASSERT_TRUE(holder.valid()) << GetLastError();
  struct Case {
    std::string path;
    IoFault fault;
    bool same_file;
  };
  // Relative paths start from the scratch directory. Other case, a forward slash and a "." step
  // must lead to the same file, while the folder itself has a status too, but is not regular and
  // has another identity.
  const Case cases[] = {
      {"game\\twdata.dat", IoFault::kNone, true},
      {dir_.Utf8(L"GAME\\TWDATA.DAT"), IoFault::kNone, true},
      {"game/./twdata.dat", IoFault::kNone, true},
      {"game", IoFault::kNone, false},
      {"game\\missing.log", IoFault::kNotFound, false},
      {"none\\missing.log", IoFault::kPathNotFound, false},
  };
  for (const Case& c : cases) {
    FileStatus status;
    const IoStatus got = files_->GetPathStatus(c.path, &status);
    EXPECT_EQ(got, c.fault) << c.path;
    // After a fault there is no status to compare.
    if (!got.ok()) continue;
    EXPECT_EQ(status.identity == open.identity, c.same_file) << c.path;
    EXPECT_EQ(status.regular, c.same_file) << c.path;
    if (c.same_file) {
      EXPECT_EQ(status.size, 3) << c.path;
    }
  }
}

TEST_F(Win32FileSystemTest, StreamStatusSeesTheFileTheStreamGoesTo) {
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"log.txt"), {}));
  UniqueHandle log(
      OpenShared(dir_.Join(L"log.txt"), FILE_SHARE_READ | FILE_SHARE_WRITE));
  ASSERT_TRUE(log.valid());
  HANDLE pipe_read = nullptr;
  HANDLE pipe_write = nullptr;
  // A pipe is a valid stream target that is no regular file, the opposite of the log.
  ASSERT_TRUE(CreatePipe(&pipe_read, &pipe_write, nullptr, 0));
  UniqueHandle reader(pipe_read);
  UniqueHandle writer(pipe_write);
  FileStatus expected;
  ASSERT_EQ(files_->GetPathStatus("log.txt", &expected), IoFault::kNone);

  struct Case {
    FileSystem::Stream stream;
    DWORD which;
    HANDLE target;
    bool regular;
  };
  const Case cases[] = {
      {FileSystem::Stream::kOutput, STD_OUTPUT_HANDLE, log.get(), true},
      {FileSystem::Stream::kError, STD_ERROR_HANDLE, log.get(), true},
      {FileSystem::Stream::kOutput, STD_OUTPUT_HANDLE, writer.get(), false},
  };
  for (const Case& c : cases) {
    // Standard handles belong to the whole process, so the old one is put back right after the
    // query and before any result is checked.
    const HANDLE saved = GetStdHandle(c.which);
    ASSERT_TRUE(SetStdHandle(c.which, c.target));
    FileStatus status;
    const IoStatus result = files_->GetStreamStatus(c.stream, &status);
    SetStdHandle(c.which, saved);
    const int stream = static_cast<int>(c.stream);
    EXPECT_EQ(result, IoFault::kNone) << stream;
    EXPECT_EQ(status.regular, c.regular) << stream;
    if (c.regular) {
      EXPECT_EQ(status.identity, expected.identity) << stream;
    }
  }
}

// CheckCreatable must foretell the fault that a real creation in the same folder meets, so each
// path goes through both and both are held to the same expectation.
TEST_F(Win32FileSystemTest, CheckCreatableMeetsWhatTheCreationMeets) {
  ASSERT_TRUE(CreateDirectoryW(dir_.Join(L"logs").c_str(), nullptr));
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"plain.dat"), {1}));
  struct Case {
    std::string path;
    IoFault fault;
  };
  std::vector<Case> cases = {
      {"changes.log", IoFault::kNone},
      {"logs\\changes.log", IoFault::kNone},
      {dir_.Utf8(L"LOGS\\changes.log"), IoFault::kNone},
      {"none\\changes.log", IoFault::kPathNotFound},
      {"none\\deeper\\changes.log", IoFault::kPathNotFound},
      {"plain.dat\\changes.log", IoFault::kPathNotFound},
  };
  if (const char drive = win32_test::MissingDrive())
    cases.push_back(
        {std::string(1, drive) + ":\\changes.log", IoFault::kNoDevice});
  for (const Case& c : cases) {
    EXPECT_EQ(files_->CheckCreatable(c.path), c.fault) << c.path;
    // The real creation meets the same.
    FileHandle handle = 0;
    bool made = false;
    FileStatus folder;
    // The added suffix keeps the created file apart from the path that was only checked. That is
    // why the final lines can find no changes.log: the check itself must leave nothing behind.
    const IoStatus status = files_->OpenForAppending(c.path + ".made", true,
                                                     &handle, &made, &folder);
    EXPECT_EQ(status, c.fault) << c.path;
    if (status.ok()) files_->CloseFile(handle);
  }
  EXPECT_EQ(GetFileAttributesW(dir_.Join(L"changes.log").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(dir_.Join(L"logs\\changes.log").c_str()),
            INVALID_FILE_ATTRIBUTES);
}

/// A file's own rows are the contract suite's; a missing folder is
/// Windows' own case: as missing a journal as a missing file, and no folder
/// is made for a new one.
TEST_F(Win32FileSystemTest, OpenForAppendingInAMissingFolder) {
  struct Case {
    std::string path;
    bool create;
    IoFault fault;
    bool made;
  };
  const Case cases[] = {
      {"none\\missing.log", false, IoFault::kNotFound, false},
      {"none\\new.log", true, IoFault::kPathNotFound, true},
  };
  for (const Case& c : cases) {
    FileHandle handle = 0;
    // Starts as the opposite of what is expected, so the call has to set it in both rows,
    // including those that end in a fault.
    bool made = !c.made;
    FileStatus folder;
    const IoStatus status =
        files_->OpenForAppending(c.path, c.create, &handle, &made, &folder);
    EXPECT_EQ(status, c.fault) << c.path << " create " << c.create;
    EXPECT_EQ(made, c.made) << c.path << " create " << c.create;
    if (status.ok()) files_->CloseFile(handle);
  }
  EXPECT_EQ(GetFileAttributesW(dir_.Join(L"none").c_str()),
            INVALID_FILE_ATTRIBUTES);
}

TEST_F(Win32FileSystemTest, FullPathNamesTheFileAsTheFileSystemKeepsIt) {
  ASSERT_TRUE(CreateDirectoryW(dir_.Join(L"Game").c_str(), nullptr));
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"Game\\TwData.dat"), {1}));
  const std::string folder = dir_.Utf8(L"Game");
  struct Case {
    std::string directory;
    std::string name;
    std::string full;
  };
  // What exists is spelled as on disk, whatever case was given, and an empty name yields the
  // folder itself. A part that does not exist has no stored spelling and is kept as given.
  const Case cases[] = {
      {"game", "twdata.DAT", dir_.Utf8(L"Game\\TwData.dat")},
      {"", "GAME\\twdata.dat", dir_.Utf8(L"Game\\TwData.dat")},
      {"game", "", folder},
      // Where only the folder is there, the name stays as given.
      {"GAME", "changes.log", folder + "\\changes.log"},
      {"none", "changes.log", dir_.Utf8(L"none\\changes.log")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(files_->FullPath(c.directory, c.name), c.full)
        << c.directory << " " << c.name;
}

TEST(Win32SplitPathTest, CutsBeforeTheLastNameByEitherSeparator) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  for (const Case& c : {
           // Separators before the name are dropped, even doubled ones, except where they make up
           // the root: "C:\" without its backslash would mean the current directory of that drive.
           // For the same reason "C:changes.log" gives "C:.", which names that current directory
           // outright.
           Case{"changes.log", "", "changes.log"},
           Case{"C:changes.log", "C:.", "changes.log"},
           Case{"C:\\changes.log", "C:\\", "changes.log"},
           Case{"\\changes.log", "\\", "changes.log"},
           Case{"C:\\TW2002\\\\changes.log", "C:\\TW2002", "changes.log"},
           Case{"C:/TW2002/changes.log", "C:/TW2002", "changes.log"},
           Case{"\\\\server\\share\\changes.log", "\\\\server\\share",
                "changes.log"},
       }) {
    const PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
}

}  // namespace
}  // namespace ramparo
