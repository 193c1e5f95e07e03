// What every FileSystem promises, held against each one the tool can be
// given: the real one of the platform built for (POSIX, or Win32 under
// Wine) and the test double that the other unit tests stand on. Where the
// platforms rightly differ, the test says so and skips.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/fake_platform.h"

#if defined(_WIN32)
#include "windows/scratch_directory.h"
#include "windows/whole_file.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#endif

namespace ramparo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

/// Where a suite's files are, and how a test makes and reads them behind
/// the file system's back, as another program would.
class Place {
 public:
  virtual ~Place() = default;
  virtual FileSystem& files() = 0;
  /// The test's own folder, a full path as the file system names it.
  virtual std::string folder() const = 0;
  /// `name` in `folder`, as the file system takes it.
  virtual std::string Join(const std::string& folder,
                           const std::string& name) const = 0;
  std::string Path(const std::string& name) const {
    return Join(folder(), name);
  }
  virtual void Write(const std::string& path, const Bytes& bytes) = 0;
  virtual void MakeFolder(const std::string& path) = 0;
  /// The file's bytes, or nothing when there is no file.
  virtual std::optional<Bytes> Read(const std::string& path) = 0;
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  /// Points `stream` at the file `path` while `then` runs.
  virtual void WithStreamAt(FileSystem::Stream stream, const std::string& path,
                            const std::function<void()>& then) = 0;
  /// Lets any user write `path` (a file or a folder); why that means
  /// nothing here, where it does not.
  virtual std::optional<std::string> LetAnyoneWrite(const std::string& path) = 0;
  /// A symbolic link at `link` to `target`; why it cannot be, where not.
  virtual std::optional<std::string> MakeLink(const std::string& link,
                                              const std::string& target) = 0;
  /// The file's mode bits, where the system keeps them.
  virtual std::optional<unsigned> ModeOf(const std::string& path) = 0;
  /// Why the faults carry no OS error here, where they do not.
  virtual std::optional<std::string> NoOsErrors() const { return std::nullopt; }
  /// Whether the system flushes a folder (POSIX does; Windows has no such
  /// flush).
  virtual bool FlushesFolders() const { return true; }
};

/// The platform's own file system, in a scratch folder of the temporary
/// folder.
class RealPlace : public Place {
 public:
  FileSystem& files() override { return *files_; }
  std::string folder() const override { return folder_; }
  std::string Join(const std::string& folder,
                   const std::string& name) const override {
    return JoinPath(folder, name);
  }
#if defined(_WIN32)
  void Write(const std::string& path, const Bytes& bytes) override {
    ASSERT_TRUE(win32_test::WriteWholeFile(fs::path(path).wstring(), bytes))
        << path;
  }
  std::optional<Bytes> Read(const std::string& path) override {
    if (!fs::is_regular_file(fs::path(path))) return std::nullopt;
    return win32_test::ReadWholeFile(fs::path(path).wstring());
  }
  void WithStreamAt(FileSystem::Stream stream, const std::string& path,
                    const std::function<void()>& then) override {
    win32_test::UniqueHandle file(win32_test::OpenShared(
        fs::path(path).wstring(), FILE_SHARE_READ | FILE_SHARE_WRITE));
    ASSERT_TRUE(file.valid()) << path;
    const DWORD which = stream == FileSystem::Stream::kOutput
                            ? STD_OUTPUT_HANDLE
                            : STD_ERROR_HANDLE;
    const HANDLE saved = GetStdHandle(which);
    ASSERT_TRUE(SetStdHandle(which, file.get()));
    then();
    SetStdHandle(which, saved);
  }
  std::optional<std::string> LetAnyoneWrite(const std::string&) override {
    return "who may write a file on Windows is its access list, which the "
           "file system does not read";
  }
  std::optional<std::string> MakeLink(const std::string&,
                                      const std::string&) override {
    return "a symbolic link on Windows needs an administrator or Developer "
           "Mode, and the link rule is not applied there";
  }
  std::optional<unsigned> ModeOf(const std::string&) override {
    return std::nullopt;
  }
  bool FlushesFolders() const override { return false; }

 private:
  win32_test::ScratchDirectory scratch_;
  std::string folder_ = scratch_.Utf8();
#else
  RealPlace() {
    std::string pattern =
        (fs::temp_directory_path() / "ramparo-contract-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr)
      folder_ = fs::canonical(pattern).string();
  }
  ~RealPlace() override {
    std::error_code error;
    if (!folder_.empty()) fs::remove_all(folder_, error);
  }
  void Write(const std::string& path, const Bytes& bytes) override {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.flush()) << path;
  }
  std::optional<Bytes> Read(const std::string& path) override {
    if (!fs::is_regular_file(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in),
                 std::istreambuf_iterator<char>());
  }
  void WithStreamAt(FileSystem::Stream stream, const std::string& path,
                    const std::function<void()>& then) override {
    const int which =
        stream == FileSystem::Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
    std::fflush(nullptr);
    const int saved = dup(which);
    const int file = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(saved, 0);
    ASSERT_GE(file, 0) << path;
    dup2(file, which);
    close(file);
    then();
    dup2(saved, which);
    close(saved);
  }
  std::optional<std::string> LetAnyoneWrite(const std::string& path) override {
    fs::permissions(path, fs::perms::others_write, fs::perm_options::add);
    return std::nullopt;
  }
  std::optional<std::string> MakeLink(const std::string& link,
                                      const std::string& target) override {
    fs::create_symlink(target, link);
    return std::nullopt;
  }
  std::optional<unsigned> ModeOf(const std::string& path) override {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return static_cast<unsigned>(status.st_mode & 07777);
  }

 private:
  std::string folder_;
#endif

 public:
  void MakeFolder(const std::string& path) override {
    ASSERT_TRUE(fs::create_directory(fs::path(path))) << path;
  }
  void Rename(const std::string& from, const std::string& to) override {
    fs::rename(fs::path(from), fs::path(to));
  }

 private:
  std::unique_ptr<FileSystem> files_ = MakeRealFileSystem();
};

/// The double, its folder made as the unit tests make theirs.
class FakePlace : public Place {
 public:
  FakePlace() { fake_.files[folder()].directory = true; }
  FileSystem& files() override { return fake_; }
  std::string folder() const override { return "/game/contract"; }
  std::string Join(const std::string& folder,
                   const std::string& name) const override {
    return folder + "/" + name;
  }
  void Write(const std::string& path, const Bytes& bytes) override {
    fake_.files[path].data = bytes;
  }
  void MakeFolder(const std::string& path) override {
    fake_.files[path].directory = true;
  }
  std::optional<Bytes> Read(const std::string& path) override {
    const auto it = fake_.files.find(path);
    if (it == fake_.files.end() || it->second.directory) return std::nullopt;
    return it->second.data;
  }
  void Rename(const std::string& from, const std::string& to) override {
    auto node = fake_.files.extract(from);
    node.key() = to;
    fake_.files.insert(std::move(node));
  }
  void WithStreamAt(FileSystem::Stream stream, const std::string& path,
                    const std::function<void()>& then) override {
    (stream == FileSystem::Stream::kOutput ? fake_.stdout_path
                                           : fake_.stderr_path) = path;
    then();
    fake_.stdout_path.reset();
    fake_.stderr_path.reset();
  }
  std::optional<std::string> LetAnyoneWrite(const std::string& path) override {
    fake_.files[path].writers.anyone = true;
    return std::nullopt;
  }
  std::optional<std::string> MakeLink(const std::string& link,
                                      const std::string& target) override {
    fake_.files[link].link_to = target;
    return std::nullopt;
  }
  std::optional<unsigned> ModeOf(const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> NoOsErrors() const override {
    return "the double has no OS behind it to name its errors";
  }

 private:
  FakeFileSystem fake_;
};

template <typename P>
class FileSystemContractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(place_.folder().empty()) << "no scratch folder";
    ASSERT_EQ(files().OpenDirectory(place_.folder(), &folder_), IoFault::kNone);
  }
  void TearDown() override {
    for (FileHandle handle : opened_) files().CloseFile(handle);
    files().CloseDirectory(folder_);
  }
  FileSystem& files() { return place_.files(); }
  std::string Path(const std::string& name) const { return place_.Path(name); }

  /// Opens `name` in the test's folder; the handle is closed at the end.
  IoStatus Open(const std::string& name, FileAccess access,
                FileHandle* handle) {
    const IoStatus status = files().OpenFile(folder_, name, access, handle);
    if (status.ok()) opened_.push_back(*handle);
    return status;
  }
  FileHandle OpenOrFail(const std::string& name,
                        FileAccess access = FileAccess::kReadWrite) {
    FileHandle handle = 0;
    EXPECT_EQ(Open(name, access, &handle), IoFault::kNone) << name;
    return handle;
  }
  void Close(FileHandle handle) {
    EXPECT_EQ(files().CloseFile(handle), IoFault::kNone);
    std::erase(opened_, handle);
  }
  FileStatus StatusOf(FileHandle handle) {
    FileStatus status;
    EXPECT_EQ(files().GetFileStatus(handle, &status), IoFault::kNone);
    return status;
  }

  P place_;
  DirectoryHandle folder_ = 0;
  std::vector<FileHandle> opened_;
};

using Places = ::testing::Types<RealPlace, FakePlace>;

/// "Real" or "Fake" in the tests' names.
class PlaceNames {
 public:
  template <typename P>
  static std::string GetName(int) {
    return std::is_same_v<P, RealPlace> ? "Real" : "Fake";
  }
};

TYPED_TEST_SUITE(FileSystemContractTest, Places, PlaceNames);

/// A missing file or a folder comes back as such, for any access, and an
/// open makes nothing.
TYPED_TEST(FileSystemContractTest, OpenFindsWhatIsThereAndMakesNothing) {
  this->place_.MakeFolder(this->Path("folder"));
  this->place_.Write(this->Path("twdata.dat"), {1, 2, 3});
  for (FileAccess access : {FileAccess::kReadWrite, FileAccess::kWriteOnly,
                            FileAccess::kReadOnly}) {
    SCOPED_TRACE(static_cast<int>(access));
    FileHandle handle = 0;
    EXPECT_EQ(this->Open("missing.dat", access, &handle), IoFault::kNotFound);
    // POSIX opens a folder for reading; its status then tells it.
    const IoStatus folder = this->Open("folder", access, &handle);
    if (folder.ok()) {
      EXPECT_FALSE(this->StatusOf(handle).regular);
    } else {
      EXPECT_EQ(folder, IoFault::kIsDirectory);
    }
    EXPECT_EQ(this->Open("twdata.dat", access, &handle), IoFault::kNone);
  }
  EXPECT_FALSE(this->place_.Read(this->Path("missing.dat")));
}

/// A folder that is there is held, and names open relative to it; one that
/// is not there, or a file in its place, cannot be held.
TYPED_TEST(FileSystemContractTest, OnlyAFolderThatIsThereIsHeld) {
  this->place_.Write(this->Path("plain.dat"), {1});
  const std::string game = this->Path("game");
  this->place_.MakeFolder(game);
  this->place_.Write(this->place_.Join(game, "twdata.dat"), {1, 2, 3, 4});
  DirectoryHandle held = 0;
  ASSERT_EQ(this->files().OpenDirectory(game, &held), IoFault::kNone);
  FileHandle handle = 0;
  ASSERT_EQ(this->files().OpenFile(held, "twdata.dat", FileAccess::kReadOnly,
                                   &handle),
            IoFault::kNone);
  EXPECT_EQ(this->StatusOf(handle).size, 4);
  this->files().CloseFile(handle);
  // The test's own folder holds no file of that name.
  EXPECT_EQ(this->Open("twdata.dat", FileAccess::kReadOnly, &handle),
            IoFault::kNotFound);
  this->files().CloseDirectory(held);
  for (const std::string& path :
       {this->Path("none"), this->place_.Join(this->Path("none"), "game"),
        this->Path("plain.dat")}) {
    DirectoryHandle directory = 0;
    const IoStatus status = this->files().OpenDirectory(path, &directory);
    // Told as a missing file or a missing path: both are "not there".
    EXPECT_TRUE(status == IoFault::kNotFound ||
                status == IoFault::kPathNotFound)
        << path << ": " << static_cast<int>(status.fault);
  }
}

/// Writes and reads go where they are aimed: past the end the file grows
/// with zeros, a read stops at the end, and a negative offset is refused.
TYPED_TEST(FileSystemContractTest, TransfersGoToTheirOffsets) {
  this->place_.Write(this->Path("twdata.dat"), {});
  const FileHandle handle = this->OpenOrFail("twdata.dat");
  FileSystem& files = this->files();
  const std::array<uint8_t, 6> record = {1, 2, 3, 4, 5, 6};
  std::size_t done = 0;
  ASSERT_EQ(files.WriteAt(handle, 1000, record.data(), record.size(), &done),
            IoFault::kNone);
  EXPECT_EQ(done, 6u);
  EXPECT_EQ(this->StatusOf(handle).size, 1006);

  std::array<uint8_t, 6> got{};
  EXPECT_EQ(files.ReadAt(handle, 1003, got.data(), got.size(), &done),
            IoFault::kNone);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(got[0], 4);
  EXPECT_EQ(got[2], 6);
  done = 99;
  EXPECT_EQ(files.ReadAt(handle, 5000, got.data(), got.size(), &done),
            IoFault::kNone);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(files.ReadAt(handle, 999, got.data(), 2, &done), IoFault::kNone);
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1], 1);

  EXPECT_EQ(files.ReadAt(handle, -1, got.data(), got.size(), &done),
            IoFault::kBadOffset);
  EXPECT_EQ(files.WriteAt(handle, -126, got.data(), got.size(), &done),
            IoFault::kBadOffset);
  EXPECT_EQ(files.SyncFile(handle), IoFault::kNone);
  this->Close(handle);
  const std::optional<Bytes> data = this->place_.Read(this->Path("twdata.dat"));
  ASSERT_TRUE(data);
  ASSERT_EQ(data->size(), 1006u);
  EXPECT_EQ((*data)[1000], 1);
  EXPECT_EQ((*data)[999], 0);
}

/// A handle moves only what its access allows, and the refusal moves
/// nothing.
TYPED_TEST(FileSystemContractTest, AHandleMovesOnlyWhatItsAccessAllows) {
  this->place_.Write(this->Path("twdata.dat"), {1, 2});
  FileSystem& files = this->files();
  std::array<uint8_t, 2> bytes{9, 9};
  std::size_t done = 99;
  const FileHandle writer =
      this->OpenOrFail("twdata.dat", FileAccess::kWriteOnly);
  EXPECT_FALSE(files.ReadAt(writer, 0, bytes.data(), bytes.size(), &done).ok());
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(bytes[0], 9);
  const FileHandle reader = this->OpenOrFail("twdata.dat", FileAccess::kReadOnly);
  done = 99;
  EXPECT_FALSE(
      files.WriteAt(reader, 0, bytes.data(), bytes.size(), &done).ok());
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(this->place_.Read(this->Path("twdata.dat")), (Bytes{1, 2}));
}

/// The status tells the size, whether it is a plain file, and which file
/// it is, under any name it is reached by.
TYPED_TEST(FileSystemContractTest, StatusTellsSizeKindAndWhichFile) {
  this->place_.Write(this->Path("one.dat"), {1, 2, 3});
  this->place_.Write(this->Path("two.dat"), {1, 2, 3, 4, 5});
  this->place_.MakeFolder(this->Path("folder"));
  const FileStatus one = this->StatusOf(this->OpenOrFail("one.dat"));
  const FileStatus one_again =
      this->StatusOf(this->OpenOrFail("one.dat", FileAccess::kReadOnly));
  const FileStatus two = this->StatusOf(this->OpenOrFail("two.dat"));
  EXPECT_EQ(one.size, 3);
  EXPECT_EQ(two.size, 5);
  EXPECT_TRUE(one.regular);
  EXPECT_EQ(one.identity, one_again.identity);
  EXPECT_NE(one.identity, two.identity);
  this->place_.Rename(this->Path("one.dat"), this->Path("renamed.dat"));
  EXPECT_EQ(this->StatusOf(this->OpenOrFail("renamed.dat")).identity,
            one.identity);

  // By path, without opening: the same file, a folder, nothing.
  FileStatus by_path;
  ASSERT_EQ(this->files().GetPathStatus(this->Path("renamed.dat"), &by_path),
            IoFault::kNone);
  EXPECT_EQ(by_path.identity, one.identity);
  EXPECT_EQ(by_path.size, 3);
  EXPECT_TRUE(by_path.regular);
  ASSERT_EQ(this->files().GetPathStatus(this->Path("folder"), &by_path),
            IoFault::kNone);
  EXPECT_FALSE(by_path.regular);
  EXPECT_EQ(this->files().GetPathStatus(this->Path("missing.log"), &by_path),
            IoFault::kNotFound);
}

/// A reservation never changes the size; only a write lengthens the file,
/// and a truncation cuts it.
TYPED_TEST(FileSystemContractTest, ReserveKeepsTheSizeAndTruncateCuts) {
  this->place_.Write(this->Path("twdata.dat"), Bytes(100, 0xAB));
  const FileHandle handle = this->OpenOrFail("twdata.dat");
  FileSystem& files = this->files();
  EXPECT_EQ(files.ReserveRange(handle, 0, 100), IoFault::kNone);
  EXPECT_EQ(this->StatusOf(handle).size, 100);
  const IoStatus reserved = files.ReserveRange(handle, 200, 126);
  EXPECT_TRUE(reserved.ok() || reserved == IoFault::kNotSupported)
      << static_cast<int>(reserved.fault) << " " << reserved.os_error;
  EXPECT_EQ(this->StatusOf(handle).size, 100);
  const std::array<uint8_t, 2> put{1, 2};
  std::size_t done = 0;
  EXPECT_EQ(files.WriteAt(handle, 324, put.data(), put.size(), &done),
            IoFault::kNone);
  EXPECT_EQ(this->StatusOf(handle).size, 326);
  EXPECT_EQ(files.TruncateFile(handle, 100), IoFault::kNone);
  EXPECT_EQ(this->StatusOf(handle).size, 100);
  EXPECT_EQ(files.TruncateFile(handle, -1), IoFault::kBadOffset);
  this->Close(handle);
  EXPECT_EQ(this->place_.Read(this->Path("twdata.dat")), Bytes(100, 0xAB));
}

/// Range locks of other handles keep a conflicting one out until their
/// handle closes; asking without taking agrees, where it can be asked.
TYPED_TEST(FileSystemContractTest, RangeLocksConflictAcrossHandlesUntilClosed) {
  this->place_.Write(this->Path("twdata.dat"), Bytes(1000, 0));
  FileSystem& files = this->files();
  const FileHandle first = this->OpenOrFail("twdata.dat");
  const FileHandle second = this->OpenOrFail("twdata.dat");
  const FileHandle reader = this->OpenOrFail("twdata.dat", FileAccess::kReadOnly);
  // What a try would meet, and the test's answer: the same, unless the
  // platform can tell only by taking the lock.
  const auto expect_lock = [&](FileHandle handle, int64_t offset,
                               int64_t length, bool exclusive, IoFault fault) {
    SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(length) +
                 (exclusive ? " exclusive" : " shared"));
    const IoStatus test = files.TestLockRange(handle, offset, length, exclusive);
    EXPECT_TRUE(test == fault || test == IoFault::kNotSupported)
        << static_cast<int>(test.fault);
    EXPECT_EQ(files.TryLockRange(handle, offset, length, exclusive), fault);
  };
  ASSERT_EQ(files.TryLockRange(first, 252, 126, true), IoFault::kNone);
  expect_lock(second, 252, 126, true, IoFault::kSharingViolation);
  expect_lock(second, 377, 1, false, IoFault::kSharingViolation);
  // The neighbouring records are free.
  expect_lock(second, 126, 126, true, IoFault::kNone);
  expect_lock(second, 378, 126, true, IoFault::kNone);
  // Shared locks go together, and keep an exclusive one out.
  expect_lock(reader, 504, 126, false, IoFault::kNone);
  expect_lock(first, 504, 126, false, IoFault::kNone);
  expect_lock(second, 504, 126, true, IoFault::kSharingViolation);
  // Closing releases every lock of the handle at once.
  this->Close(first);
  expect_lock(second, 252, 126, true, IoFault::kNone);
  this->Close(reader);
  expect_lock(second, 504, 126, true, IoFault::kNone);
  this->Close(second);
  // A lock of the whole file, as the journal takes it, reaches past its
  // end.
  const FileHandle whole = this->OpenOrFail("twdata.dat");
  expect_lock(whole, 0, 0, true, IoFault::kNone);
  expect_lock(this->OpenOrFail("twdata.dat"), 5000, 10, true,
              IoFault::kSharingViolation);
}

/// A stream's status is that of the file it goes to.
TYPED_TEST(FileSystemContractTest, StreamStatusIsThatOfTheFileTheStreamGoesTo) {
  this->place_.Write(this->Path("log.txt"), {});
  FileStatus expected;
  ASSERT_EQ(this->files().GetPathStatus(this->Path("log.txt"), &expected),
            IoFault::kNone);
  for (FileSystem::Stream stream :
       {FileSystem::Stream::kOutput, FileSystem::Stream::kError}) {
    SCOPED_TRACE(static_cast<int>(stream));
    FileStatus status;
    IoStatus result;
    this->place_.WithStreamAt(stream, this->Path("log.txt"), [&] {
      result = this->files().GetStreamStatus(stream, &status);
    });
    EXPECT_EQ(result, IoFault::kNone);
    EXPECT_TRUE(status.regular);
    EXPECT_EQ(status.identity, expected.identity);
  }
}

/// Whether a file could be made is what its making then meets, and the
/// question makes nothing.
TYPED_TEST(FileSystemContractTest, CheckCreatableMeetsWhatTheCreationMeets) {
  if (std::is_same_v<TypeParam, FakePlace>)
    GTEST_SKIP() << "the double keeps no folders for the journal: it makes "
                    "a file wherever it is asked to, and each test chooses "
                    "what the check answers";
  this->place_.MakeFolder(this->Path("logs"));
  struct Case {
    std::string path;
    IoFault fault;
  };
  const Case cases[] = {
      {this->Path("changes.log"), IoFault::kNone},
      {this->place_.Join(this->Path("logs"), "changes.log"), IoFault::kNone},
      {this->place_.Join(this->Path("none"), "changes.log"),
       IoFault::kPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(this->files().CheckCreatable(c.path), c.fault);
    EXPECT_FALSE(this->place_.Read(c.path));
    FileHandle handle = 0;
    bool made = false;
    FileStatus folder;
    const IoStatus status =
        this->files().OpenForAppending(c.path, true, &handle, &made, &folder);
    EXPECT_EQ(status, c.fault);
    // Each file was missing: made, or its making was what failed.
    EXPECT_TRUE(made);
    if (status.ok()) this->files().CloseFile(handle);
  }
}

/// The open for appending makes the file only when asked to, says whether
/// it made it, and leaves what is there as it is.
TYPED_TEST(FileSystemContractTest, OpenForAppendingTellsWhetherItMadeTheFile) {
  this->place_.Write(this->Path("there.log"), {'x', '\n'});
  struct Case {
    std::string name;
    bool create;
    IoFault fault;
    bool made;
  };
  const Case cases[] = {
      {"there.log", false, IoFault::kNone, false},
      {"there.log", true, IoFault::kNone, false},
      {"missing.log", false, IoFault::kNotFound, false},
      {"new.log", true, IoFault::kNone, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.create ? ", made if missing" : ""));
    FileHandle handle = 0;
    bool made = !c.made;
    FileStatus folder;
    const IoStatus status = this->files().OpenForAppending(
        this->Path(c.name), c.create, &handle, &made, &folder);
    EXPECT_EQ(status, c.fault);
    EXPECT_EQ(made, c.made);
    if (status.ok()) this->files().CloseFile(handle);
  }
  EXPECT_FALSE(this->place_.Read(this->Path("missing.log")));
  EXPECT_EQ(this->place_.Read(this->Path("there.log")), (Bytes{'x', '\n'}));
  EXPECT_EQ(this->place_.Read(this->Path("new.log")), Bytes{});
  // Made for its user alone, whatever the umask, where modes are kept.
  if (const std::optional<unsigned> mode =
          this->place_.ModeOf(this->Path("new.log"))) {
    EXPECT_EQ(*mode, 0600u);
  }
  // The handle reads and writes at its offsets.
  FileHandle handle = 0;
  bool made = true;
  FileStatus folder;
  ASSERT_EQ(this->files().OpenForAppending(this->Path("there.log"), false,
                                           &handle, &made, &folder),
            IoFault::kNone);
  const std::array<uint8_t, 2> line{'y', '\n'};
  std::array<uint8_t, 4> got{};
  std::size_t done = 0;
  EXPECT_EQ(this->files().WriteAt(handle, 2, line.data(), line.size(), &done),
            IoFault::kNone);
  EXPECT_EQ(this->files().ReadAt(handle, 0, got.data(), got.size(), &done),
            IoFault::kNone);
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(got, (std::array<uint8_t, 4>{'x', '\n', 'y', '\n'}));
  this->files().CloseFile(handle);
}

/// A folder is flushed where the system has such a flush, the current one
/// too, and a folder that is not there is not; elsewhere the system says it
/// has none.
TYPED_TEST(FileSystemContractTest, AFolderIsFlushedWhereTheSystemCan) {
  const IoFault flushed = this->place_.FlushesFolders()
                              ? IoFault::kNone
                              : IoFault::kNotSupported;
  EXPECT_EQ(this->files().SyncDirectory(this->place_.folder()), flushed);
  EXPECT_EQ(this->files().SyncDirectory(""), flushed);
  // The double keeps no folders for the journal, and flushes any.
  if (!this->place_.FlushesFolders() || std::is_same_v<TypeParam, FakePlace>)
    return;
  const IoStatus missing = this->files().SyncDirectory(this->Path("none"));
  EXPECT_EQ(missing, IoFault::kNotFound) << static_cast<int>(missing.fault);
}

/// The full path of a file is the folder's and its name; of a name not
/// there, the folder's and the name as given.
TYPED_TEST(FileSystemContractTest, FullPathNamesTheFileInItsFolder) {
  this->place_.Write(this->Path("twdata.dat"), {1});
  const std::string folder = this->place_.folder();
  FileSystem& files = this->files();
  EXPECT_EQ(files.FullPath(folder, "twdata.dat"), this->Path("twdata.dat"));
  EXPECT_EQ(files.FullPath(folder, ""), folder);
  EXPECT_EQ(files.FullPath(folder, "changes.log"), this->Path("changes.log"));
  const std::string none = this->Path("none");
  EXPECT_EQ(files.FullPath(none, "changes.log"),
            this->place_.Join(none, "changes.log"));
}

/// A name of another letter case is found, so that the file opens.
TYPED_TEST(FileSystemContractTest, ANameIsFoundWhateverItsCase) {
  this->place_.Write(this->Path("TwData.DAT"), {1, 2, 3});
  std::vector<std::string> found = {"stale"};
  ASSERT_EQ(this->files().FindNamesIgnoringCase(this->folder_, "twdata.dat",
                                                &found),
            IoFault::kNone);
  // None on a system that finds any case by itself: the name as given
  // opens.
  ASSERT_LE(found.size(), 1u);
  const std::string name = found.empty() ? "twdata.dat" : found[0];
  if (!found.empty()) {
    EXPECT_EQ(name, "TwData.DAT");
  }
  FileHandle handle = 0;
  ASSERT_EQ(this->Open(name, FileAccess::kReadOnly, &handle), IoFault::kNone)
      << name;
  EXPECT_EQ(this->StatusOf(handle).size, 3);
  ASSERT_EQ(this->files().FindNamesIgnoringCase(this->folder_, "changes.log",
                                                &found),
            IoFault::kNone);
  EXPECT_TRUE(found.empty());
}

/// A symbolic link in a folder that others may write is not followed; in
/// one that only we may write, it is.
TYPED_TEST(FileSystemContractTest, ALinkIsFollowedOnlyWhereNobodyElseCouldMakeIt) {
  this->place_.MakeFolder(this->Path("ours"));
  this->place_.MakeFolder(this->Path("shared"));
  this->place_.Write(this->Path("target.dat"), {1, 2});
  for (const char* folder : {"ours", "shared"}) {
    const std::string link =
        this->place_.Join(this->Path(folder), "twdata.dat");
    if (const std::optional<std::string> cannot =
            this->place_.MakeLink(link, this->Path("target.dat")))
      GTEST_SKIP() << *cannot;
  }
  if (const std::optional<std::string> cannot =
          this->place_.LetAnyoneWrite(this->Path("shared")))
    GTEST_SKIP() << *cannot;
  for (const char* folder : {"ours", "shared"}) {
    SCOPED_TRACE(folder);
    const bool followed = std::string(folder) == "ours";
    DirectoryHandle directory = 0;
    ASSERT_EQ(this->files().OpenDirectory(this->Path(folder), &directory),
              IoFault::kNone);
    FileHandle handle = 0;
    const IoStatus status = this->files().OpenFile(
        directory, "twdata.dat", FileAccess::kReadOnly, &handle);
    EXPECT_EQ(status, followed ? IoFault::kNone : IoFault::kUntrustedLink);
    if (status.ok()) {
      EXPECT_EQ(this->StatusOf(handle).size, 2);
      this->files().CloseFile(handle);
    }
    bool made = false;
    FileStatus held;
    const IoStatus appending = this->files().OpenForAppending(
        this->place_.Join(this->Path(folder), "twdata.dat"), false, &handle,
        &made, &held);
    EXPECT_EQ(appending, followed ? IoFault::kNone : IoFault::kUntrustedLink);
    if (appending.ok()) this->files().CloseFile(handle);
    this->files().CloseDirectory(directory);
  }
}

/// A file that any user may write says so; one of our own says nobody
/// else may.
TYPED_TEST(FileSystemContractTest, TheStatusTellsWhoElseMayWrite) {
  this->place_.Write(this->Path("ours.log"), {});
  this->place_.Write(this->Path("anyones.log"), {});
  if (const std::optional<std::string> cannot =
          this->place_.LetAnyoneWrite(this->Path("anyones.log")))
    GTEST_SKIP() << *cannot;
  FileStatus status;
  ASSERT_EQ(this->files().GetPathStatus(this->Path("ours.log"), &status),
            IoFault::kNone);
  EXPECT_TRUE(status.writers.OnlyUsAndRoot());
  ASSERT_EQ(this->files().GetPathStatus(this->Path("anyones.log"), &status),
            IoFault::kNone);
  EXPECT_TRUE(status.writers.anyone);
  EXPECT_FALSE(status.writers.OnlyUsAndRoot());
}

/// A fault the OS met carries the OS's own error, for the cause line.
TYPED_TEST(FileSystemContractTest, AFaultCarriesTheOsError) {
  if (const std::optional<std::string> none = this->place_.NoOsErrors())
    GTEST_SKIP() << *none;
  FileHandle handle = 0;
  const IoStatus status =
      this->Open("missing.dat", FileAccess::kReadWrite, &handle);
  EXPECT_EQ(status, IoFault::kNotFound);
  EXPECT_NE(status.os_error, 0);
}

}  // namespace
}  // namespace ramparo
