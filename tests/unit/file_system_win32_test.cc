// The Windows file system layer against the real (or Wine's) file system.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "runtime/file_system.h"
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

class Win32FileSystemTest : public ::testing::Test {
 protected:
  /// Opens `name` in the scratch directory; the handle is closed at the end.
  IoFault Open(const std::wstring& name, FileAccess access,
               FileHandle* handle) {
    const IoFault fault = files_->OpenFile(dir_.Utf8(name), access, handle);
    if (fault == IoFault::kNone) opened_.push_back(*handle);
    return fault;
  }
  FileHandle OpenOrFail(const std::wstring& name,
                        FileAccess access = FileAccess::kReadWrite) {
    FileHandle handle = 0;
    EXPECT_EQ(Open(name, access, &handle), IoFault::kNone);
    return handle;
  }
  void Close(FileHandle handle) {
    EXPECT_EQ(files_->CloseFile(handle), IoFault::kNone);
    std::erase(opened_, handle);
  }
  void TearDown() override {
    for (FileHandle handle : opened_) files_->CloseFile(handle);
  }

  ScratchDirectory dir_;
  std::unique_ptr<FileSystem> files_ = MakeRealFileSystem();
  std::vector<FileHandle> opened_;
};

/// A drive letter with nothing behind it, or 0.
wchar_t MissingDrive() {
  for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter) {
    const wchar_t root[] = {letter, L':', L'\\', L'\0'};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) return letter;
  }
  return 0;
}

TEST_F(Win32FileSystemTest, OpenFaultsAreToldApart) {
  ASSERT_TRUE(CreateDirectoryW(dir_.Join(L"twdata.dat").c_str(), nullptr));
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"held.dat"), {1, 2, 3}));
  UniqueHandle holder(OpenShared(dir_.Join(L"held.dat"), 0));
  ASSERT_TRUE(holder.valid());

  struct Case {
    std::string path;
    IoFault fault;
  };
  std::vector<Case> cases = {
      {dir_.Utf8(L"missing.dat"), IoFault::kNotFound},
      {dir_.Utf8(L"no-such-dir\\twdata.dat"), IoFault::kPathNotFound},
      {dir_.Utf8(L"twdata.dat"), IoFault::kIsDirectory},
      {dir_.Utf8(L"held.dat"), IoFault::kSharingViolation},
  };
  if (const wchar_t drive = MissingDrive())
    cases.push_back(
        {std::string(1, static_cast<char>(drive)) + ":\\games\\twdata.dat",
         IoFault::kNoDevice});
  for (const Case& c : cases) {
    for (FileAccess access : {FileAccess::kReadWrite, FileAccess::kWriteOnly,
                              FileAccess::kReadOnly}) {
      FileHandle handle = 0;
      EXPECT_EQ(files_->OpenFile(c.path, access, &handle), c.fault)
          << c.path << " access " << static_cast<int>(access);
    }
  }
}

TEST_F(Win32FileSystemTest, ReadOnlyFileOpensForReadingOnly) {
  const std::wstring path = dir_.Join(L"twdata.dat");
  ASSERT_TRUE(WriteWholeFile(path, {7, 8, 9}));
  if (!win32_test::MakeReadOnly(path))
    GTEST_SKIP() << "the read-only attribute does not bind this user";
  FileHandle handle = 0;
  EXPECT_EQ(Open(L"twdata.dat", FileAccess::kReadWrite, &handle),
            IoFault::kAccessDenied);
  EXPECT_EQ(Open(L"twdata.dat", FileAccess::kWriteOnly, &handle),
            IoFault::kAccessDenied);
  ASSERT_EQ(Open(L"twdata.dat", FileAccess::kReadOnly, &handle),
            IoFault::kNone);
  std::array<uint8_t, 3> bytes{};
  std::size_t done = 0;
  EXPECT_EQ(files_->ReadAt(handle, 0, bytes.data(), bytes.size(), &done),
            IoFault::kNone);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(bytes[2], 9);
  EXPECT_EQ(files_->WriteAt(handle, 0, bytes.data(), bytes.size(), &done),
            IoFault::kAccessDenied);
  EXPECT_EQ(done, 0u);
}

TEST_F(Win32FileSystemTest, OpenLeavesOthersFreeToOpenRenameAndDelete) {
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"twdata.dat"), {1}));
  const FileHandle ours = OpenOrFail(L"twdata.dat");
  // The game opens it afterwards for reading and writing, sharing both.
  UniqueHandle game(
      OpenShared(dir_.Join(L"twdata.dat"), FILE_SHARE_READ | FILE_SHARE_WRITE));
  EXPECT_TRUE(game.valid()) << GetLastError();
  game.Reset();
  EXPECT_TRUE(MoveFileW(dir_.Join(L"twdata.dat").c_str(),
                        dir_.Join(L"moved.dat").c_str()))
      << GetLastError();
  EXPECT_TRUE(DeleteFileW(dir_.Join(L"moved.dat").c_str())) << GetLastError();
  Close(ours);
}

TEST_F(Win32FileSystemTest, CreateEmptyFile) {
  EXPECT_EQ(files_->CreateEmptyFile(dir_.Utf8(L"twdata.dat")), IoFault::kNone);
  ASSERT_EQ(GetFileAttributesW(dir_.Join(L"twdata.dat").c_str()) &
                FILE_ATTRIBUTE_DIRECTORY,
            0u);
  EXPECT_TRUE(ReadWholeFile(dir_.Join(L"twdata.dat")).empty());
  // A file that is there already is kept as it is.
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"twdata.dat"), {5, 6}));
  EXPECT_EQ(files_->CreateEmptyFile(dir_.Utf8(L"twdata.dat")), IoFault::kNone);
  EXPECT_EQ(ReadWholeFile(dir_.Join(L"twdata.dat")),
            (std::vector<uint8_t>{5, 6}));
  EXPECT_EQ(files_->CreateEmptyFile(dir_.Utf8(L"gone\\twdata.dat")),
            IoFault::kPathNotFound);
}

TEST_F(Win32FileSystemTest, PositionedTransfers) {
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"twdata.dat"), {}));
  const FileHandle handle = OpenOrFail(L"twdata.dat");
  std::array<uint8_t, 6> record = {1, 2, 3, 4, 5, 6};
  std::size_t done = 0;
  // Past the end the file grows, with zeros before the record.
  ASSERT_EQ(
      files_->WriteAt(handle, 0x10000, record.data(), record.size(), &done),
      IoFault::kNone);
  EXPECT_EQ(done, 6u);
  int64_t size = 0;
  ASSERT_EQ(files_->GetFileSize(handle, &size), IoFault::kNone);
  EXPECT_EQ(size, 0x10006);

  // Reads straddling and beyond the end move what is there, without fault.
  std::array<uint8_t, 6> got{};
  EXPECT_EQ(files_->ReadAt(handle, 0x10003, got.data(), got.size(), &done),
            IoFault::kNone);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(got[0], 4);
  EXPECT_EQ(got[2], 6);
  done = 99;
  EXPECT_EQ(files_->ReadAt(handle, 0x20000, got.data(), got.size(), &done),
            IoFault::kNone);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(files_->ReadAt(handle, 0xFFFF, got.data(), 2, &done),
            IoFault::kNone);
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1], 1);

  EXPECT_EQ(files_->ReadAt(handle, -1, got.data(), got.size(), &done),
            IoFault::kBadOffset);
  EXPECT_EQ(files_->WriteAt(handle, -126, got.data(), got.size(), &done),
            IoFault::kBadOffset);
  EXPECT_EQ(files_->SyncFile(handle), IoFault::kNone);
  Close(handle);

  const std::vector<uint8_t> data = ReadWholeFile(dir_.Join(L"twdata.dat"));
  ASSERT_EQ(data.size(), 0x10006u);
  EXPECT_EQ(data[0x10000], 1);
  EXPECT_EQ(data[0xFFFF], 0);
}

TEST_F(Win32FileSystemTest, WriteOnlyHandleCannotRead) {
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"twdata.dat"), {1, 2}));
  const FileHandle handle = OpenOrFail(L"twdata.dat", FileAccess::kWriteOnly);
  std::array<uint8_t, 2> got{};
  std::size_t done = 0;
  EXPECT_EQ(files_->ReadAt(handle, 0, got.data(), got.size(), &done),
            IoFault::kAccessDenied);
  EXPECT_EQ(files_->WriteAt(handle, 1, got.data(), got.size(), &done),
            IoFault::kNone);
  EXPECT_EQ(done, 2u);
}

TEST_F(Win32FileSystemTest, ReserveLengthensAndTruncateShortens) {
  ASSERT_TRUE(WriteWholeFile(dir_.Join(L"twdata.dat"),
                             std::vector<uint8_t>(100, 0xAB)));
  const FileHandle handle = OpenOrFail(L"twdata.dat");
  int64_t size = 0;
  // A range inside the file changes nothing.
  EXPECT_EQ(files_->ReserveRange(handle, 0, 100), IoFault::kNone);
  ASSERT_EQ(files_->GetFileSize(handle, &size), IoFault::kNone);
  EXPECT_EQ(size, 100);
  // One that ends beyond it lengthens the file to its end, with zeros.
  EXPECT_EQ(files_->ReserveRange(handle, 200, 126), IoFault::kNone);
  ASSERT_EQ(files_->GetFileSize(handle, &size), IoFault::kNone);
  EXPECT_EQ(size, 326);
  std::array<uint8_t, 2> got{};
  std::size_t done = 0;
  EXPECT_EQ(files_->ReadAt(handle, 99, got.data(), got.size(), &done),
            IoFault::kNone);
  EXPECT_EQ(got[0], 0xAB);
  EXPECT_EQ(got[1], 0);
  // Transfers use their own offsets, so the file pointer that the size
  // change moved does not matter.
  EXPECT_EQ(files_->TruncateFile(handle, 100), IoFault::kNone);
  ASSERT_EQ(files_->GetFileSize(handle, &size), IoFault::kNone);
  EXPECT_EQ(size, 100);
  EXPECT_EQ(files_->TruncateFile(handle, -1), IoFault::kBadOffset);
  Close(handle);
  EXPECT_EQ(ReadWholeFile(dir_.Join(L"twdata.dat")),
            std::vector<uint8_t>(100, 0xAB));
}

TEST_F(Win32FileSystemTest, RangeLocksConflictAcrossHandlesUntilClosed) {
  ASSERT_TRUE(
      WriteWholeFile(dir_.Join(L"twdata.dat"), std::vector<uint8_t>(1000, 0)));
  const FileHandle first = OpenOrFail(L"twdata.dat");
  const FileHandle second = OpenOrFail(L"twdata.dat");
  const FileHandle reader = OpenOrFail(L"twdata.dat", FileAccess::kReadOnly);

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
  EXPECT_EQ(files_->TryLockRange(second, 504, 126, true), IoFault::kNone);
}

TEST_F(Win32FileSystemTest, CurrentDirectoryAndJoinedPathsInUtf8) {
  // Letters outside the ANSI code page must survive the round trip.
  ScratchDirectory inner(L"ramparo-\u00fc\u03a9\u4e16");
  std::string directory;
  ASSERT_EQ(files_->GetCurrentDirectory(&directory), IoFault::kNone);
  EXPECT_EQ(directory, inner.Utf8());
  const std::string path = files_->JoinPath(directory, "twdata.dat");
  EXPECT_EQ(path, inner.Utf8(L"twdata.dat"));
  EXPECT_EQ(files_->CreateEmptyFile(path), IoFault::kNone);
  EXPECT_NE(GetFileAttributesW(inner.Join(L"twdata.dat").c_str()),
            INVALID_FILE_ATTRIBUTES);

  EXPECT_EQ(files_->JoinPath("C:\\", "twdata.dat"), "C:\\twdata.dat");
  EXPECT_EQ(files_->JoinPath("\\\\server\\share", "twdata.dat"),
            "\\\\server\\share\\twdata.dat");
  std::string found = "stale";
  EXPECT_EQ(files_->FindNameIgnoringCase(directory, "twdata.dat", &found),
            IoFault::kNone);
  EXPECT_EQ(found, "");
}

TEST_F(Win32FileSystemTest, FileInADeepDirectoryBeyondMaxPath) {
  // A current directory as deep as Windows allows one, made through
  // extended-length paths; the name joined to it reaches past MAX_PATH.
  constexpr std::size_t kDepth = 250;
  std::vector<std::wstring> made;
  std::wstring deep = dir_.path();
  while (deep.size() < kDepth) {
    deep += L"\\" +
            std::wstring(std::min<std::size_t>(40, kDepth - deep.size()), L'd');
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr))
        << GetLastError();
    made.push_back(deep);
  }
  ASSERT_TRUE(SetCurrentDirectoryW(deep.c_str())) << GetLastError();
  std::string directory;
  EXPECT_EQ(files_->GetCurrentDirectory(&directory), IoFault::kNone);
  const std::string path = files_->JoinPath(directory, "twdata.dat");
  EXPECT_GE(path.size(), static_cast<std::size_t>(MAX_PATH));
  EXPECT_EQ(files_->CreateEmptyFile(path), IoFault::kNone);
  FileHandle handle = 0;
  EXPECT_EQ(files_->OpenFile(path, FileAccess::kReadWrite, &handle),
            IoFault::kNone);
  EXPECT_EQ(files_->CloseFile(handle), IoFault::kNone);

  SetCurrentDirectoryW(dir_.path().c_str());
  EXPECT_TRUE(DeleteFileW((L"\\\\?\\" + deep + L"\\twdata.dat").c_str()));
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    RemoveDirectoryW((L"\\\\?\\" + *it).c_str());
}

}  // namespace
}  // namespace ramparo
