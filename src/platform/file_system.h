// The file system as the tool uses it: a directory held for the
// run, names opened relative to it (whole strings, so that the OS gets
// them as they are, without a copy), positioned transfers and byte-range
// locks. Every OS error is sorted into an IoFault by the platform's own
// table, in one place per platform, and travels with the OS's own code.
#ifndef RAMPARO_PLATFORM_FILE_SYSTEM_H_
#define RAMPARO_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ramparo {

/// What went wrong, in the program's own terms. As wide as the OS's error
/// code, so that an IoStatus has no padding and one of no fault is a plain
/// zero, which the compiler tests away once the call is inlined.
enum class IoFault : int32_t {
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
  kNotRegularFile,    ///< a FIFO, a device or a socket
  kTooManyHandles,    ///< no free file handle
  kNoMemory,          ///< the OS ran out of memory
  kBadOffset,         ///< the offset is refused
  kNotSupported,      ///< the operation does not exist on this file system
  kDanglingLink,      ///< a symbolic link to nothing, where a file is made
  kUntrustedLink,     ///< a symbolic link that another user could have made
  kDeviceError,       ///< any other device failure
  kOther,             ///< any other refusal
};

/// What one call met: the program's sorting of it, and the OS's own error
/// code (errno, or GetLastError()), 0 where the platform found the fault
/// itself. Small enough to come back in registers.
struct IoStatus {
  constexpr IoStatus(IoFault fault_in = IoFault::kNone, int32_t os_error_in = 0)
      : fault(fault_in), os_error(os_error_in) {}
  IoFault fault;
  int32_t os_error;
  constexpr bool ok() const { return fault == IoFault::kNone; }
  friend constexpr bool operator==(IoStatus status, IoFault wanted) {
    return status.fault == wanted;
  }
};

enum class FileAccess : uint8_t { kReadWrite, kWriteOnly, kReadOnly };

using FileHandle = std::intptr_t;
using DirectoryHandle = std::intptr_t;

/// Names one file for as long as it exists, whatever it is called.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// Who may write a file or a folder besides the effective user and root:
/// what decides whether a symbolic link in a folder, or a journal, is
/// trusted. Empty where the system has no such notion (Windows, whose
/// access lists this does not read).
struct Writers {
  /// The owner, when it is neither the effective user nor root.
  std::optional<uint32_t> other_owner;
  /// The group, when it may write.
  std::optional<uint32_t> group;
  /// Any user may write.
  bool anyone = false;
  /// A folder in which only an entry's owner may remove or rename it.
  bool sticky = false;
  bool OnlyUsAndRoot() const { return !other_owner && !group && !anyone; }
};

struct FileStatus {
  int64_t size = 0;
  /// A plain file: not a directory, FIFO, socket or device.
  bool regular = false;
  FileIdentity identity;
  Writers writers;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// Holds the directory `path` for the run; "" is the current directory.
  /// kNotFound when the current directory has been deleted. Whether a
  /// symbolic link in it is followed is settled here, by the link rule
  /// below.
  virtual IoStatus OpenDirectory(const std::string& path,
                                DirectoryHandle* directory) = 0;
  virtual void CloseDirectory(DirectoryHandle directory) = 0;
  /// The full path of `name` in the directory `directory` ("" the current
  /// one), for the messages and the journal: canonical where it exists,
  /// every symbolic link resolved, the name's own too; where only the
  /// directory exists, the canonical directory and `name` as given; as
  /// given otherwise. `name` "" names the directory itself.
  virtual std::string FullPath(const std::string& directory,
                               const std::string& name) = 0;
  /// The entry of `directory` whose name equals `name` without regard to
  /// letter case (the smallest in byte order if several do), or "" if none.
  virtual IoStatus FindNameIgnoringCase(DirectoryHandle directory,
                                       const std::string& name,
                                       std::string* found) = 0;
  /// Opens an existing file without waiting on it (a FIFO's writer, say)
  /// and asking for no sharing restriction. kNotRegularFile where the
  /// platform can tell at once. The link rule: a symbolic link at `name`
  /// is followed only where nobody but the effective user and root may
  /// write the folder, or where the folder is sticky, owned by one of them
  /// and the link too; otherwise kUntrustedLink, and no race can swap a
  /// link in between (the open itself refuses to follow it).
  virtual IoStatus OpenFile(DirectoryHandle directory, const std::string& name,
                           FileAccess access, FileHandle* handle) = 0;
  /// Opens the file `path` (relative to the current directory, not to a
  /// held one) for reading and for appending; `create` makes it, mode 0600,
  /// when it is missing. `*made` tells whether this call made it, and on a
  /// failure whether the making failed. The link rule of OpenFile holds
  /// for its name.
  virtual IoStatus OpenForAppending(const std::string& path, bool create,
                                    FileHandle* handle, bool* made) = 0;
  virtual IoStatus CloseFile(FileHandle handle) = 0;

  /// The status of the file at `path` (from the current directory), its
  /// links followed; kNotFound when nothing is there. Opens nothing.
  virtual IoStatus GetPathStatus(const std::string& path,
                                 FileStatus* status) = 0;
  /// The streams whose file a journal must not be.
  enum class Stream : uint8_t { kOutput, kError };
  /// The status of what `stream` goes to: a file, a pipe, a terminal.
  virtual IoStatus GetStreamStatus(Stream stream, FileStatus* status) = 0;
  /// Whether a file could be made at `path` now, without making it: the
  /// fault its creation would meet (a folder that may not be written, a
  /// file system that takes no writes, a folder that is not there).
  virtual IoStatus CheckCreatable(const std::string& path) = 0;
  /// The name of user `user`, or of group `group`, where the system can
  /// tell it; the number otherwise.
  virtual std::string UserName(uint32_t user) = 0;
  virtual std::string GroupName(uint32_t group) = 0;
  /// Flushes the folder `folder` ("" the current one) to stable storage,
  /// so that a name just made in it survives a power cut. kNotSupported
  /// where the system has no such flush.
  virtual IoStatus SyncDirectory(const std::string& folder) = 0;

  /// One positioned transfer; `*done` is the number of bytes moved, which
  /// may be fewer than `count`.
  virtual IoStatus ReadAt(FileHandle handle, int64_t offset, void* buffer,
                         std::size_t count, std::size_t* done) = 0;
  virtual IoStatus WriteAt(FileHandle handle, int64_t offset,
                          const void* buffer, std::size_t count,
                          std::size_t* done) = 0;

  virtual IoStatus GetFileStatus(FileHandle handle, FileStatus* status) = 0;
  /// Allocates the range so that a later write to it cannot meet a full
  /// medium, without changing the file's size. kNotSupported where it
  /// cannot be done so.
  virtual IoStatus ReserveRange(FileHandle handle, int64_t offset,
                               int64_t length) = 0;
  virtual IoStatus TruncateFile(FileHandle handle, int64_t size) = 0;
  /// Flushes the file's data to stable storage.
  virtual IoStatus SyncFile(FileHandle handle) = 0;
  /// Takes a byte-range lock without waiting; kSharingViolation while
  /// another process holds a conflicting one. Released by CloseFile.
  /// `length` 0 runs from `offset` to whatever end the file ever has.
  virtual IoStatus TryLockRange(FileHandle handle, int64_t offset,
                                int64_t length, bool exclusive) = 0;
  /// Whether TryLockRange would be refused now, without taking a lock:
  /// kSharingViolation while another process holds a conflicting one.
  /// kNotSupported with no OS error where only taking a lock can tell;
  /// with the OS's error where the file system gives no record locks.
  virtual IoStatus TestLockRange(FileHandle handle, int64_t offset,
                                 int64_t length, bool exclusive) = 0;
};

std::unique_ptr<FileSystem> MakeRealFileSystem();

/// A path cut before its last name, by this system's separators.
struct PathParts {
  std::string folder;  ///< "" for the current directory
  std::string name;
};
PathParts SplitPath(const std::string& path);
/// `name` in `folder`, joined by this system's separator, nothing resolved.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace ramparo

#endif  // RAMPARO_PLATFORM_FILE_SYSTEM_H_
