// The Windows file system: UTF-8 paths as wide paths, positioned transfers
// through OVERLAPPED offsets, and byte-range locks with LockFileEx.
#include "runtime/file_system.h"

#include "runtime/windows_api.h"
// The A/W macro would rename the interface's member in this file alone.
#undef GetCurrentDirectory

// Not in every SDK: a storage quota refused the operation.
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

namespace ramparo {

namespace {

/// The calls whose errors are read differently.
enum class Call { kAny, kLock, kReserve, kSync };

struct WinErrorFault {
  DWORD error;
  Call call;
  IoFault fault;
};

/// Every Windows error the file layer can meet, sorted into the program's
/// faults. Entries for a specific call come first and win over kAny.
const std::array kWinErrorTable = {
    // File systems and devices without byte-range locks.
    WinErrorFault{ERROR_NOT_SUPPORTED, Call::kLock, IoFault::kNotSupported},
    WinErrorFault{ERROR_INVALID_FUNCTION, Call::kLock, IoFault::kNotSupported},
    // Files whose size or allocation cannot be set ahead.
    WinErrorFault{ERROR_NOT_SUPPORTED, Call::kReserve, IoFault::kNotSupported},
    WinErrorFault{ERROR_INVALID_FUNCTION, Call::kReserve,
                  IoFault::kNotSupported},
    // Files that cannot be flushed.
    WinErrorFault{ERROR_NOT_SUPPORTED, Call::kSync, IoFault::kNotSupported},
    WinErrorFault{ERROR_INVALID_FUNCTION, Call::kSync, IoFault::kNotSupported},
    WinErrorFault{ERROR_ACCESS_DENIED, Call::kAny, IoFault::kAccessDenied},
    WinErrorFault{ERROR_SHARING_VIOLATION, Call::kAny,
                  IoFault::kSharingViolation},
    WinErrorFault{ERROR_LOCK_VIOLATION, Call::kAny, IoFault::kSharingViolation},
    WinErrorFault{ERROR_WRITE_PROTECT, Call::kAny, IoFault::kWriteProtected},
    WinErrorFault{ERROR_NOT_READY, Call::kAny, IoFault::kNotReady},
    WinErrorFault{ERROR_NO_MEDIA_IN_DRIVE, Call::kAny, IoFault::kNotReady},
    WinErrorFault{ERROR_UNRECOGNIZED_MEDIA, Call::kAny, IoFault::kMediaError},
    WinErrorFault{ERROR_UNRECOGNIZED_VOLUME, Call::kAny, IoFault::kMediaError},
    WinErrorFault{ERROR_NOT_DOS_DISK, Call::kAny, IoFault::kMediaError},
    WinErrorFault{ERROR_SECTOR_NOT_FOUND, Call::kAny, IoFault::kMediaError},
    WinErrorFault{ERROR_WRONG_DISK, Call::kAny, IoFault::kMediaError},
    WinErrorFault{ERROR_WRITE_FAULT, Call::kAny, IoFault::kWriteFault},
    WinErrorFault{ERROR_HANDLE_DISK_FULL, Call::kAny, IoFault::kNoSpace},
    WinErrorFault{ERROR_DISK_FULL, Call::kAny, IoFault::kNoSpace},
    WinErrorFault{ERROR_FILE_TOO_LARGE, Call::kAny, IoFault::kNoSpace},
    WinErrorFault{ERROR_DISK_QUOTA_EXCEEDED, Call::kAny, IoFault::kNoSpace},
    WinErrorFault{ERROR_INVALID_DRIVE, Call::kAny, IoFault::kNoDevice},
    WinErrorFault{ERROR_BAD_UNIT, Call::kAny, IoFault::kNoDevice},
    WinErrorFault{ERROR_DEV_NOT_EXIST, Call::kAny, IoFault::kNoDevice},
    WinErrorFault{ERROR_BAD_NETPATH, Call::kAny, IoFault::kNoDevice},
    WinErrorFault{ERROR_BAD_NET_NAME, Call::kAny, IoFault::kNoDevice},
    WinErrorFault{ERROR_PATH_NOT_FOUND, Call::kAny, IoFault::kPathNotFound},
    WinErrorFault{ERROR_FILE_NOT_FOUND, Call::kAny, IoFault::kNotFound},
    WinErrorFault{ERROR_TOO_MANY_OPEN_FILES, Call::kAny,
                  IoFault::kTooManyHandles},
    WinErrorFault{ERROR_NOT_ENOUGH_MEMORY, Call::kAny, IoFault::kNoMemory},
    WinErrorFault{ERROR_OUTOFMEMORY, Call::kAny, IoFault::kNoMemory},
    WinErrorFault{ERROR_NEGATIVE_SEEK, Call::kAny, IoFault::kBadOffset},
    WinErrorFault{ERROR_CRC, Call::kAny, IoFault::kDeviceError},
    WinErrorFault{ERROR_SEEK, Call::kAny, IoFault::kDeviceError},
    WinErrorFault{ERROR_READ_FAULT, Call::kAny, IoFault::kDeviceError},
    WinErrorFault{ERROR_GEN_FAILURE, Call::kAny, IoFault::kDeviceError},
    WinErrorFault{ERROR_IO_DEVICE, Call::kAny, IoFault::kDeviceError},
};

IoFault FaultFromError(DWORD error, Call call = Call::kAny) {
  for (const WinErrorFault& entry : kWinErrorTable)
    if (entry.error == error &&
        (entry.call == call || entry.call == Call::kAny))
      return entry.fault;
  return IoFault::kOther;
}

IoFault LastFault(Call call = Call::kAny) {
  return FaultFromError(GetLastError(), call);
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
IoFault OpenFault(const std::wstring& path) {
  const DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return IoFault::kIsDirectory;
  }
  if (error == ERROR_PATH_NOT_FOUND && DriveIsMissing(path))
    return IoFault::kNoDevice;
  return FaultFromError(error);
}

OVERLAPPED At(int64_t offset) {
  OVERLAPPED overlapped{};
  const auto bits = static_cast<uint64_t>(offset);
  overlapped.Offset = static_cast<DWORD>(bits & 0xFFFFFFFFu);
  overlapped.OffsetHigh = static_cast<DWORD>(bits >> 32);
  return overlapped;
}

/// One transfer moves at most what a DWORD counts.
DWORD TransferSize(std::size_t count) {
  return static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD));
}

IoFault SetEnd(HANDLE handle, int64_t size, Call call) {
  LARGE_INTEGER position{};
  position.QuadPart = size;
  if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN))
    return LastFault(call);
  if (!SetEndOfFile(handle)) return LastFault(call);
  return IoFault::kNone;
}

class RealFileSystem : public FileSystem {
 public:
  IoFault GetCurrentDirectory(std::string* directory) override {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()),
                                           buffer.data());
      if (n == 0) return LastFault();
      if (n < buffer.size()) {
        buffer.resize(n);
        break;
      }
      buffer.resize(n);  // too small: n is the size needed
    }
    return ToUtf8(buffer, directory) ? IoFault::kNone : IoFault::kOther;
  }

  std::string JoinPath(const std::string& directory,
                       std::string_view name) override {
    std::string path = directory;
    if (path.empty() || (path.back() != '\\' && path.back() != '/'))
      path += '\\';
    path += name;
    return path;
  }

  /// Windows file systems ignore letter case already, so the exact name
  /// has found the file if it is there.
  IoFault FindNameIgnoringCase(const std::string& /*directory*/,
                               std::string_view /*name*/,
                               std::string* found) override {
    found->clear();
    return IoFault::kNone;
  }

  IoFault OpenFile(const std::string& path, FileAccess access,
                   FileHandle* handle) override {
    std::wstring wide;
    if (!ToWidePath(path, &wide)) return IoFault::kOther;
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

  IoFault CreateEmptyFile(const std::string& path) override {
    std::wstring wide;
    if (!ToWidePath(path, &wide)) return IoFault::kOther;
    const HANDLE file =
        CreateFileW(wide.c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      // Made by someone else in the meantime: just as good.
      if (GetLastError() == ERROR_FILE_EXISTS) return IoFault::kNone;
      return OpenFault(wide);
    }
    CloseHandle(file);
    return IoFault::kNone;
  }

  IoFault CloseFile(FileHandle handle) override {
    // Windows may release a closed handle's locks only later; another
    // process must find the record free at once.
    const auto held = [handle](const Lock& lock) {
      return lock.handle == handle;
    };
    for (const Lock& lock : locks_) {
      if (!held(lock)) continue;
      OVERLAPPED overlapped = At(lock.offset);
      const auto length = static_cast<uint64_t>(lock.length);
      UnlockFileEx(Handle(handle), 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                   static_cast<DWORD>(length >> 32), &overlapped);
    }
    locks_.erase(std::remove_if(locks_.begin(), locks_.end(), held),
                 locks_.end());
    if (!CloseHandle(Handle(handle))) return LastFault();
    return IoFault::kNone;
  }

  IoFault ReadAt(FileHandle handle, int64_t offset, void* buffer,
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
    *done = n;
    return IoFault::kNone;
  }

  IoFault WriteAt(FileHandle handle, int64_t offset, const void* buffer,
                  std::size_t count, std::size_t* done) override {
    *done = 0;
    if (offset < 0) return IoFault::kBadOffset;
    OVERLAPPED overlapped = At(offset);
    DWORD n = 0;
    if (!WriteFile(Handle(handle), buffer, TransferSize(count), &n,
                   &overlapped))
      return LastFault();
    *done = n;
    return IoFault::kNone;
  }

  IoFault GetFileSize(FileHandle handle, int64_t* size) override {
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(Handle(handle), &value)) return LastFault();
    *size = value.QuadPart;
    return IoFault::kNone;
  }

  /// Lengthens the file to the range's end: the clusters are allocated
  /// now, so a full medium refuses this rather than the write.
  IoFault ReserveRange(FileHandle handle, int64_t offset,
                       int64_t length) override {
    int64_t size = 0;
    const IoFault fault = GetFileSize(handle, &size);
    if (fault != IoFault::kNone) return fault;
    if (offset < 0 || length < 0) return IoFault::kBadOffset;
    if (offset + length <= size) return IoFault::kNone;
    return SetEnd(Handle(handle), offset + length, Call::kReserve);
  }

  IoFault TruncateFile(FileHandle handle, int64_t size) override {
    return SetEnd(Handle(handle), size, Call::kAny);
  }

  IoFault SyncFile(FileHandle handle) override {
    if (!FlushFileBuffers(Handle(handle))) return LastFault(Call::kSync);
    return IoFault::kNone;
  }

  IoFault TryLockRange(FileHandle handle, int64_t offset, int64_t length,
                       bool exclusive) override {
    if (offset < 0 || length < 0) return IoFault::kBadOffset;
    OVERLAPPED overlapped = At(offset);
    const auto bits = static_cast<uint64_t>(length);
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY |
        (exclusive ? static_cast<DWORD>(LOCKFILE_EXCLUSIVE_LOCK) : 0u);
    if (!LockFileEx(Handle(handle), flags, 0,
                    static_cast<DWORD>(bits & 0xFFFFFFFFu),
                    static_cast<DWORD>(bits >> 32), &overlapped))
      return LastFault(Call::kLock);
    locks_.push_back(Lock{handle, offset, length});
    return IoFault::kNone;
  }

 private:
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

}  // namespace ramparo
