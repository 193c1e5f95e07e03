// The Windows file system: UTF-8 paths as wide paths, positioned transfers
// through OVERLAPPED offsets, and byte-range locks with LockFileEx.
#include "platform/file_system.h"

#include "platform/os_error_faults.h"
#include "platform/windows_api.h"

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

namespace ramparo {

namespace {

IoStatus LastFault(OsCall call = OsCall::kAny) {
  return OsErrorStatus(static_cast<long>(GetLastError()), call);
}

HANDLE Handle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

bool ToWide(std::string_view text, std::wstring* wide) {
  wide->clear();
  if (text.empty()) return true;
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const int length = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                    length, nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<std::size_t>(n));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length,
                             wide->data(), n) == n;
}

bool ToUtf8(std::wstring_view wide, std::string* text) {
  text->clear();
  if (wide.empty()) return true;
  if (wide.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const int length = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                                    length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  text->resize(static_cast<std::size_t>(n));
  return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length,
                             text->data(), n, nullptr, nullptr) == n;
}

/// The wide form of a full path. One of MAX_PATH characters or more is
/// made an extended-length path, so that a deep current directory still
/// reaches its file.
bool ToWidePath(const std::string& path, std::wstring* wide) {
  if (!ToWide(path, wide)) return false;
  if (wide->size() < MAX_PATH || wide->rfind(L"\\\\?\\", 0) == 0) return true;
  if (wide->size() >= 3 && (*wide)[1] == L':' && (*wide)[2] == L'\\') {
    wide->insert(0, L"\\\\?\\");
  } else if (wide->rfind(L"\\\\", 0) == 0) {
    wide->replace(0, 2, L"\\\\?\\UNC\\");
  }
  return true;
}

/// A path that cannot be found because its drive letter names no drive.
bool DriveIsMissing(const std::wstring& path) {
  std::wstring_view rest(path);
  if (rest.rfind(L"\\\\?\\", 0) == 0) rest.remove_prefix(4);
  if (rest.size() < 3 || rest[1] != L':' || rest[2] != L'\\') return false;
  const std::wstring root(rest.substr(0, 3));
  return GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR;
}

/// The fault of a failed open or creation of `path`, with the two cases
/// that Windows reports under more general errors told apart.
IoStatus OpenFault(const std::wstring& path) {
  const DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return IoStatus(IoFault::kIsDirectory, static_cast<int32_t>(error));
  }
  // Below a missing drive, Wine tells a missing file, Windows a missing
  // path: either way, no drive.
  if ((error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) &&
      DriveIsMissing(path))
    return IoStatus(IoFault::kNoDevice, static_cast<int32_t>(error));
  return OsErrorStatus(static_cast<long>(error));
}

OVERLAPPED At(int64_t offset) {
  OVERLAPPED overlapped{};
  const auto bits = static_cast<uint64_t>(offset);
  overlapped.Offset = static_cast<DWORD>(bits & 0xFFFFFFFFu);
  overlapped.OffsetHigh = static_cast<DWORD>(bits >> 32);
  return overlapped;
}

/// A lock's length as LockFileEx takes it: 0, to whatever end the file
/// ever has, is every byte from the offset on.
uint64_t LockLength(int64_t length) {
  return length == 0 ? ~uint64_t{0} : static_cast<uint64_t>(length);
}

/// One transfer moves at most what a DWORD counts.
DWORD TransferSize(std::size_t count) {
  return static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD));
}

IoStatus SetEnd(HANDLE handle, int64_t size, OsCall call) {
  LARGE_INTEGER position{};
  position.QuadPart = size;
  if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN))
    return LastFault(call);
  if (!SetEndOfFile(handle)) return LastFault(call);
  return IoFault::kNone;
}

/// Identity, size and kind from one call on an open handle.
IoStatus StatusOf(HANDLE handle, FileStatus* status) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return LastFault();
  status->size = static_cast<int64_t>(
      (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  status->regular = GetFileType(handle) == FILE_TYPE_DISK &&
                    (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  status->links = info.nNumberOfLinks;
  // On NTFS the file index holds its entry's sequence number in the top
  // 16 bits, which a file made later in a reused entry does not share: it
  // tells such files apart as a birth time would. The creation time is no
  // birth time here: it can be set, and Wine derives it from times that
  // change with a write.
  status->identity = FileIdentity{
      info.dwVolumeSerialNumber,
      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return IoFault::kNone;
}

/// The full path of `path` ("" the current directory), wide.
IoStatus AbsolutePath(const std::string& path, std::wstring* full) {
  if (path.empty()) {
    full->assign(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n =
          GetCurrentDirectoryW(static_cast<DWORD>(full->size()), full->data());
      if (n == 0) return LastFault();
      if (n < full->size()) {
        full->resize(n);
        return IoFault::kNone;
      }
      full->resize(n);  // too small: n is the size needed
    }
  }
  std::wstring wide;
  if (!ToWide(path, &wide)) return IoFault::kOther;
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return LastFault();
  full->assign(n, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), n, full->data(), nullptr);
  if (written == 0 || written >= n) return LastFault();
  full->resize(written);
  return IoFault::kNone;
}

/// The final path of the file or folder `path`, as the file system names
/// it once every link is followed; false where it cannot be opened.
bool FinalPath(const std::string& path, std::string* final_utf8) {
  std::wstring probe;
  if (!ToWidePath(path, &probe)) return false;
  const HANDLE held = CreateFileW(
      probe.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (held == INVALID_HANDLE_VALUE) return false;
  std::wstring final_path(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(held, final_path.data(),
                                      static_cast<DWORD>(final_path.size()),
                                      FILE_NAME_NORMALIZED);
  if (n >= final_path.size()) {
    final_path.resize(n);
    n = GetFinalPathNameByHandleW(held, final_path.data(),
                                  static_cast<DWORD>(final_path.size()),
                                  FILE_NAME_NORMALIZED);
  }
  CloseHandle(held);
  if (n == 0 || n >= final_path.size()) return false;
  final_path.resize(n);
  // The extended-length prefix is for the OS, not for people.
  if (final_path.rfind(L"\\\\?\\UNC\\", 0) == 0)
    final_path.replace(0, 8, L"\\\\");
  else if (final_path.rfind(L"\\\\?\\", 0) == 0)
    final_path.erase(0, 4);
  return ToUtf8(final_path, final_utf8);
}

/// `path` from the current directory, made full and wide for the OS.
bool FullWidePath(const std::string& path, std::wstring* wide) {
  std::wstring full;
  std::string utf8;
  return AbsolutePath(path, &full).ok() && ToUtf8(full, &utf8) &&
         ToWidePath(utf8, wide);
}

class RealFileSystem : public FileSystem {
 public:
  /// Windows has no open relative to a directory handle; the directory is
  /// held as its full path, and long paths become extended-length ones.
  IoStatus OpenDirectory(const std::string& path,
                         DirectoryHandle* directory) override {
    std::wstring full;
    if (const IoStatus status = AbsolutePath(path, &full); !status.ok())
      return status;
    std::wstring probe;
    std::string utf8;
    if (!ToUtf8(full, &utf8) || !ToWidePath(utf8, &probe))
      return IoFault::kOther;
    const DWORD attributes = GetFileAttributesW(probe.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      // A directory just below a missing drive may be told as a missing
      // file (Wine does) or as a missing path: either way, no drive. A
      // missing directory is told as a missing path, whatever part of it
      // is missing, so that the words agree with the report's "Path not
      // found".
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return OsErrorStatus(DriveIsMissing(probe) ? ERROR_INVALID_DRIVE
                                                   : ERROR_PATH_NOT_FOUND);
      return OsErrorStatus(static_cast<long>(error));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return IoStatus(IoFault::kPathNotFound, ERROR_DIRECTORY);
    directories_.push_back(std::move(utf8));
    *directory = static_cast<DirectoryHandle>(directories_.size());
    return IoFault::kNone;
  }

  /// Canonical where the file, or else the directory, can be opened, with
  /// the letter case the file system keeps and every link resolved, so
  /// that C:\tw and c:\TW name one folder.
  std::string FullPath(const std::string& directory,
                       const std::string& name) override {
    std::wstring full;
    std::string path = directory;
    if (AbsolutePath(directory, &full).ok()) {
      std::string utf8;
      if (ToUtf8(full, &utf8)) path = utf8;
      if (!name.empty()) {
        std::string joined = utf8;
        if (joined.empty() || (joined.back() != '\\' && joined.back() != '/'))
          joined += '\\';
        joined += name;
        if (std::string final_path; FinalPath(joined, &final_path))
          return final_path;
      }
      if (std::string final_path; FinalPath(utf8, &final_path))
        path = final_path;
    }
    if (!name.empty()) {
      if (path.empty() || (path.back() != '\\' && path.back() != '/'))
        path += '\\';
      path += name;
    }
    return path;
  }

  void CloseDirectory(DirectoryHandle /*directory*/) override {}

  /// Windows file systems ignore letter case already, so the exact name
  /// has found the file if it is there, and no folder holds two names
  /// that differ in case alone.
  IoStatus FindNamesIgnoringCase(DirectoryHandle /*directory*/,
                                 const std::string& /*name*/,
                                 std::vector<std::string>* found) override {
    found->clear();
    return IoFault::kNone;
  }

  std::string HeldPath(DirectoryHandle directory,
                       const std::string& name) override {
    return FullPath(directories_.at(static_cast<std::size_t>(directory - 1)),
                    name);
  }

  /// A link is followed as Windows follows it: the held folder serves.
  IoStatus GetFolderStatus(DirectoryHandle directory,
                           const std::string& /*name*/,
                           FileStatus* status) override {
    return GetPathStatus(
        directories_.at(static_cast<std::size_t>(directory - 1)), status);
  }

  IoStatus OpenFile(DirectoryHandle directory, const std::string& name,
                   FileAccess access, FileHandle* handle) override {
    std::wstring wide;
    if (!ToWidePath(PathOf(directory, name), &wide)) return IoFault::kOther;
    DWORD desired = 0;
    switch (access) {
      case FileAccess::kReadWrite:
        desired = GENERIC_READ | GENERIC_WRITE;
        break;
      case FileAccess::kWriteOnly:
        desired = GENERIC_WRITE;
        break;
      case FileAccess::kReadOnly:
        desired = GENERIC_READ;
        break;
    }
    // No sharing restriction of the tool's own: the game may have it open.
    const HANDLE file =
        CreateFileW(wide.c_str(), desired,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return OpenFault(wide);
    *handle = reinterpret_cast<FileHandle>(file);
    return IoFault::kNone;
  }

  IoStatus OpenForAppending(const std::string& path, bool create,
                            FileHandle* handle, bool* made,
                            FileStatus* folder) override {
    std::wstring wide;
    if (!FullWidePath(path, &wide)) return IoFault::kOther;
    // Windows tells no other writer of a folder: its status serves for
    // the identity alone.
    *folder = FileStatus{};
    // Opened if it is there, else made, never both at once: so that the
    // run knows whether the name is its own. Shared, so that another run
    // can wait for the lock on it. A second try covers another run that
    // made it meanwhile.
    for (int attempt = 0;; ++attempt) {
      *made = false;
      HANDLE file = CreateFileW(
          wide.c_str(), GENERIC_READ | GENERIC_WRITE,
          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        *handle = reinterpret_cast<FileHandle>(file);
        return IoFault::kNone;
      }
      const IoStatus fault = OpenFault(wide);
      // A folder that is not there holds no journal either, as on POSIX;
      // its creation then tells which is missing.
      const bool missing = fault == IoFault::kNotFound ||
                           fault == IoFault::kPathNotFound;
      if (!missing) return fault;
      if (!create) return IoStatus(IoFault::kNotFound, fault.os_error);
      *made = true;
      file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        *handle = reinterpret_cast<FileHandle>(file);
        return IoFault::kNone;
      }
      // Another run made it meanwhile: it is opened as it stands.
      if (GetLastError() != ERROR_FILE_EXISTS) return OpenFault(wide);
      // Still nothing to open: a symbolic link that leads nowhere, whose
      // target is never made.
      if (attempt > 0) {
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
          return IoFault::kDanglingLink;
        return OsErrorStatus(ERROR_FILE_EXISTS, OsCall::kCreate);
      }
    }
  }

  IoStatus GetPathStatus(const std::string& path,
                         FileStatus* status) override {
    std::wstring wide;
    if (!FullWidePath(path, &wide)) return IoFault::kOther;
    // No access asked for: only the file's identity is wanted, and no
    // sharing of anyone else's is disturbed.
    const HANDLE held = CreateFileW(
        wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (held == INVALID_HANDLE_VALUE) return OpenFault(wide);
    const IoStatus result = StatusOf(held, status);
    CloseHandle(held);
    return result;
  }

  IoStatus GetStreamStatus(Stream stream, FileStatus* status) override {
    const HANDLE handle = GetStdHandle(
        stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
      return IoStatus(IoFault::kNotFound, ERROR_INVALID_HANDLE);
    // A console or a pipe is no file that a journal could be; it has no
    // file information to give.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
      *status = FileStatus{};
      return IoFault::kNone;
    }
    return StatusOf(handle, status);
  }

  IoStatus CheckCreatable(const std::string& path) override {
    // A name taken by a link that leads nowhere is not made, as the
    // creation would find.
    if (std::wstring wide; FullWidePath(path, &wide)) {
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return IoFault::kDanglingLink;
    }
    const PathParts parts = SplitPath(path);
    std::wstring folder;
    if (!FullWidePath(parts.folder, &folder)) return IoFault::kOther;
    // A file in the folder's place is a path that is not there.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return IoStatus(IoFault::kPathNotFound, ERROR_PATH_NOT_FOUND);
    // Asking the folder for the right to add a file answers as its access
    // list would answer the creation, and adds nothing.
    const HANDLE held = CreateFileW(
        folder.c_str(), FILE_ADD_FILE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) &&
          DriveIsMissing(folder))
        return IoStatus(IoFault::kNoDevice, static_cast<int32_t>(error));
      // A folder that is not there is what the creation would meet.
      if (error == ERROR_FILE_NOT_FOUND)
        return IoStatus(IoFault::kPathNotFound,
                        static_cast<int32_t>(ERROR_PATH_NOT_FOUND));
      return OsErrorStatus(static_cast<long>(error), OsCall::kCreate);
    }
    DWORD flags = 0;
    const bool known = GetVolumeInformationByHandleW(
        held, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0);
    CloseHandle(held);
    if (known && (flags & FILE_READ_ONLY_VOLUME) != 0)
      return OsErrorStatus(ERROR_WRITE_PROTECT, OsCall::kCreate);
    return IoFault::kNone;
  }

  /// Owners and groups are told by number: Windows names them by access
  /// lists, which the tool does not read.
  std::string UserName(uint32_t user) override { return std::to_string(user); }
  std::string GroupName(uint32_t group) override {
    return std::to_string(group);
  }

  /// Windows gives an ordinary program no flush of a folder. The new name
  /// is in the file system's own log (NTFS journals its metadata), which
  /// the flush of the file itself forces out.
  IoStatus SyncDirectory(const std::string& /*folder*/) override {
    return IoFault::kNotSupported;
  }

  IoStatus CloseFile(FileHandle handle) override {
    // Windows may release a closed handle's locks only later; another
    // process must find the record free at once.
    const auto held = [handle](const Lock& lock) {
      return lock.handle == handle;
    };
    for (const Lock& lock : locks_) {
      if (!held(lock)) continue;
      OVERLAPPED overlapped = At(lock.offset);
      const uint64_t length = LockLength(lock.length);
      UnlockFileEx(Handle(handle), 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                   static_cast<DWORD>(length >> 32), &overlapped);
    }
    locks_.erase(std::remove_if(locks_.begin(), locks_.end(), held),
                 locks_.end());
    if (!CloseHandle(Handle(handle))) return LastFault();
    return IoFault::kNone;
  }

  IoStatus ReadAt(FileHandle handle, int64_t offset, void* buffer,
                 std::size_t count, std::size_t* done) override {
    *done = 0;
    if (offset < 0) return IoFault::kBadOffset;
    OVERLAPPED overlapped = At(offset);
    DWORD n = 0;
    if (!ReadFile(Handle(handle), buffer, TransferSize(count), &n,
                  &overlapped)) {
      // At or past the end of the file: nothing read, and no failure.
      if (GetLastError() == ERROR_HANDLE_EOF) return IoFault::kNone;
      return LastFault();
    }
    return CountMoved(n, count, done);
  }

  IoStatus WriteAt(FileHandle handle, int64_t offset, const void* buffer,
                  std::size_t count, std::size_t* done) override {
    *done = 0;
    if (offset < 0) return IoFault::kBadOffset;
    OVERLAPPED overlapped = At(offset);
    DWORD n = 0;
    if (!WriteFile(Handle(handle), buffer, TransferSize(count), &n,
                   &overlapped))
      return LastFault();
    return CountMoved(n, count, done);
  }

  IoStatus GetFileStatus(FileHandle handle, FileStatus* status) override {
    return StatusOf(Handle(handle), status);
  }

  /// Allocates the clusters up to the range's end, so that a full medium
  /// refuses this rather than the write; the end of the file stays where
  /// it is.
  IoStatus ReserveRange(FileHandle handle, int64_t offset,
                        int64_t length) override {
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(Handle(handle), &value))
      return LastFault(OsCall::kReserve);
    const int64_t size = value.QuadPart;
    if (offset < 0 || length < 0) return IoFault::kBadOffset;
    if (offset + length <= size) return IoFault::kNone;
    // Never below the end of the file, which a smaller allocation would
    // cut back to.
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = offset + length;
    if (!SetFileInformationByHandle(Handle(handle), FileAllocationInfo,
                                    &allocation, sizeof allocation))
      return LastFault(OsCall::kReserve);
    return IoFault::kNone;
  }

  IoStatus TruncateFile(FileHandle handle, int64_t size) override {
    return SetEnd(Handle(handle), size, OsCall::kAny);
  }

  IoStatus SyncFile(FileHandle handle) override {
    if (!FlushFileBuffers(Handle(handle))) return LastFault(OsCall::kSync);
    return IoFault::kNone;
  }

  IoStatus TryLockRange(FileHandle handle, int64_t offset, int64_t length,
                       bool exclusive) override {
    if (offset < 0 || length < 0) return IoFault::kBadOffset;
    OVERLAPPED overlapped = At(offset);
    const uint64_t bits = LockLength(length);
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY |
        (exclusive ? static_cast<DWORD>(LOCKFILE_EXCLUSIVE_LOCK) : 0u);
    if (!LockFileEx(Handle(handle), flags, 0,
                    static_cast<DWORD>(bits & 0xFFFFFFFFu),
                    static_cast<DWORD>(bits >> 32), &overlapped))
      return LastFault(OsCall::kLock);
    locks_.push_back(Lock{handle, offset, length});
    return IoFault::kNone;
  }

  /// Windows can tell a lock held elsewhere only by taking one, which a
  /// program that holds the record could notice: it is not tried.
  IoStatus TestLockRange(FileHandle /*handle*/, int64_t /*offset*/,
                         int64_t /*length*/, bool /*exclusive*/) override {
    return IoFault::kNotSupported;
  }

 private:
  /// The full path of `name` in `directory`.
  std::string PathOf(DirectoryHandle directory, std::string_view name) const {
    std::string path = directories_.at(static_cast<std::size_t>(directory - 1));
    if (path.empty() || (path.back() != '\\' && path.back() != '/'))
      path += '\\';
    path += name;
    return path;
  }

  /// The directories held, by handle less one.
  std::vector<std::string> directories_;

  struct Lock {
    FileHandle handle;
    int64_t offset;
    int64_t length;
  };
  /// The ranges locked through each open handle, for CloseFile.
  std::vector<Lock> locks_;
};

}  // namespace

std::unique_ptr<FileSystem> MakeRealFileSystem() {
  return std::make_unique<RealFileSystem>();
}

PathParts SplitPath(const std::string& path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  // "C:name" is in the current directory of drive C.
  const std::size_t root = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  const std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos || cut < root)
    return {root == 0 ? "" : path.substr(0, root) + ".", path.substr(root)};
  std::size_t end = cut;
  while (end > root && separator(path[end - 1])) --end;
  return {end == root ? path.substr(0, root + 1) : path.substr(0, end),
          path.substr(cut + 1)};
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/')
    return folder + name;
  return folder + '\\' + name;
}

std::string PathFrom(const std::string& folder, const std::string& path) {
  // "\\srv\share", "\\games", "/games" and "D:games" all leave the folder.
  const bool rooted = !path.empty() && (path[0] == '\\' || path[0] == '/');
  const bool drive = path.size() >= 2 && path[1] == ':';
  if (folder.empty() || rooted || drive) return path;
  return JoinPath(folder, path);
}

}  // namespace ramparo
