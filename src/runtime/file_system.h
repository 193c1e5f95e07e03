// The file system as the sector file uses it: whole paths, positioned
// transfers, byte-range locks. Every OS error is sorted into an IoFault by
// the platform's own table, in one place per platform.
#ifndef RAMPARO_RUNTIME_FILE_SYSTEM_H_
#define RAMPARO_RUNTIME_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ramparo {

/// What went wrong, in the program's own terms.
enum class IoFault : uint8_t {
  kNone,
  kAccessDenied,      ///< this access to the file is refused
  kSharingViolation,  ///< another process holds the file or the range
  kWriteProtected,    ///< the medium or file system is read-only
  kNotReady,          ///< the drive is not ready
  kMediaError,        ///< the medium is not recognised
  kWriteFault,        ///< the device reported a write fault
  kNoDevice,          ///< the drive or unit does not exist
  kPathNotFound,      ///< a directory of the path does not exist
  kNotFound,          ///< the file does not exist
  kNoSpace,           ///< the medium, a quota or a size limit is full
  kIsDirectory,       ///< the name is a directory
  kTooManyHandles,    ///< no free file handle
  kNoMemory,          ///< the OS ran out of memory
  kBadOffset,         ///< the offset is refused
  kNotSupported,      ///< the operation does not exist on this file system
  kDeviceError,       ///< any other device failure
  kOther,             ///< any other refusal
};

enum class FileAccess : uint8_t { kReadWrite, kWriteOnly, kReadOnly };

using FileHandle = std::intptr_t;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual IoFault GetCurrentDirectory(std::string* directory) = 0;
  /// `directory` joined with `name` by the platform's separator.
  virtual std::string JoinPath(const std::string& directory,
                               std::string_view name) = 0;
  /// The entry of `directory` whose name equals `name` without regard to
  /// letter case (the smallest in byte order if several do), or "" if none.
  virtual IoFault FindNameIgnoringCase(const std::string& directory,
                                       std::string_view name,
                                       std::string* found) = 0;
  /// Opens an existing file, asking for no sharing restriction.
  virtual IoFault OpenFile(const std::string& path, FileAccess access,
                           FileHandle* handle) = 0;
  /// Creates an empty file if none is there, and releases it again.
  virtual IoFault CreateEmptyFile(const std::string& path) = 0;
  virtual IoFault CloseFile(FileHandle handle) = 0;

  /// One positioned transfer; `*done` is the number of bytes moved.
  virtual IoFault ReadAt(FileHandle handle, int64_t offset, void* buffer,
                         std::size_t count, std::size_t* done) = 0;
  virtual IoFault WriteAt(FileHandle handle, int64_t offset,
                          const void* buffer, std::size_t count,
                          std::size_t* done) = 0;

  virtual IoFault GetFileSize(FileHandle handle, int64_t* size) = 0;
  /// Allocates the range so that a later write to it cannot meet a full
  /// medium; may lengthen the file. kNotSupported where it cannot be done.
  virtual IoFault ReserveRange(FileHandle handle, int64_t offset,
                               int64_t length) = 0;
  virtual IoFault TruncateFile(FileHandle handle, int64_t size) = 0;
  /// Flushes the file's data to stable storage.
  virtual IoFault SyncFile(FileHandle handle) = 0;
  /// Takes a byte-range lock without waiting; kSharingViolation while
  /// another process holds a conflicting one. Released by CloseFile.
  virtual IoFault TryLockRange(FileHandle handle, int64_t offset,
                               int64_t length, bool exclusive) = 0;
};

std::unique_ptr<FileSystem> MakeRealFileSystem();

}  // namespace ramparo

#endif  // RAMPARO_RUNTIME_FILE_SYSTEM_H_
