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
#include <vector>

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
  kOverlongTransfer,  ///< the OS counted more bytes moved than were asked for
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
  /// When the file was made, in nanoseconds since 1970, 0 where the system
  /// does not tell (Windows, whose file index carries NTFS's sequence
  /// number instead): so that a file number that the system gave again to
  /// a file made later names another file.
  uint64_t birth = 0;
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
  /// A plain file: not a directory, FIFO, socket, device, nor a file of
  /// the kernel's own (procfs, sysfs).
  bool regular = false;
  /// The number of names (hard links) the file has.
  uint32_t links = 1;
  FileIdentity identity;
  Writers writers;
};

/// What a walk that gave kUntrustedLink refused: for the cause line.
struct LinkRefusal {
  /// The link, in its folder's full path (every link before it resolved);
  /// "" where nothing was refused.
  std::string link;
  /// Who may write the folder that holds it, where `known`.
  Writers folder;
  bool known = false;
  /// The link stands on the way to a last name, not at one.
  bool to_a_folder = false;
  /// The link is the path's own last name, met before any other link.
  bool at_the_name = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// Holds the directory `path` for the run; "" is the current directory.
  /// kNotFound when the current directory has been deleted. The path is
  /// walked one name at a time under the link rule (OpenFile), from the
  /// current directory, which the caller chose, or from the root; a
  /// link's target is walked likewise, up to 40 links a path. Whether a
  /// symbolic link in the folder reached is followed is settled here.
  virtual IoStatus OpenDirectory(const std::string& path,
                                DirectoryHandle* directory) = 0;
  virtual void CloseDirectory(DirectoryHandle directory) = 0;
  /// The full path of `name` in the held folder `directory`, as FullPath
  /// gives it, where the system can tell it; "" otherwise. The folder held,
  /// not the one a path names now, which another user may have swapped
  /// meanwhile; a link at `name` is followed only as OpenFile would.
  virtual std::string HeldPath(DirectoryHandle /*directory*/,
                               const std::string& /*name*/) {
    return "";
  }
  /// The full path of `name` in the directory `directory` ("" the current
  /// one), for the messages and the journal: canonical where it exists,
  /// every symbolic link resolved, the name's own too; where only the
  /// directory exists, the canonical directory and `name` as given; as
  /// given otherwise. `name` "" names the directory itself.
  virtual std::string FullPath(const std::string& directory,
                               const std::string& name) = 0;
  /// The entries of `directory` whose names equal `name` without regard
  /// to letter case, in byte order; none if none.
  virtual IoStatus FindNamesIgnoringCase(DirectoryHandle directory,
                                         const std::string& name,
                                         std::vector<std::string>* found) = 0;
  /// The status of the folder that holds the file `name` of the held
  /// folder `directory`: where a link at `name` is followed (as OpenFile
  /// follows one), the folder of its target; "" for `directory` itself.
  virtual IoStatus GetFolderStatus(DirectoryHandle directory,
                                   const std::string& name,
                                   FileStatus* status) = 0;
  /// Opens an existing file without waiting on it (a FIFO's writer, say)
  /// and asking for no sharing restriction. kNotRegularFile where the
  /// platform can tell at once. The link rule: a symbolic link at `name`
  /// is followed only where nobody but the effective user and root may
  /// write the folder, or where the folder is sticky, owned by one of them
  /// and the link too; otherwise kUntrustedLink, and no race can swap a
  /// link in between (the open itself refuses to follow it). A link that
  /// is followed has its target walked as OpenDirectory walks a path.
  virtual IoStatus OpenFile(DirectoryHandle directory, const std::string& name,
                           FileAccess access, FileHandle* handle) = 0;
  /// Opens the file `path` (relative to the current directory, not to a
  /// held one) for reading and for appending; `create` makes it, mode 0600,
  /// when it is missing. `*made` tells whether this call made it, and on a
  /// failure whether the making failed; `*folder` is the status of the
  /// folder that holds it, once reached. The path is walked as
  /// OpenDirectory walks one, and the link rule of OpenFile holds for its
  /// name.
  virtual IoStatus OpenForAppending(const std::string& path, bool create,
                                    FileHandle* handle, bool* made,
                                    FileStatus* folder) = 0;
  virtual IoStatus CloseFile(FileHandle handle) = 0;

  /// The status of the file at `path` (from the current directory), its
  /// links followed under the link rule; kNotFound when nothing is there.
  virtual IoStatus GetPathStatus(const std::string& path,
                                 FileStatus* status) = 0;
  /// The streams whose file a journal must not be.
  enum class Stream : uint8_t { kOutput, kError };
  /// The status of what `stream` goes to: a file, a pipe, a terminal.
  virtual IoStatus GetStreamStatus(Stream stream, FileStatus* status) = 0;
  /// Whether a file could be made at `path` now, without making it: the
  /// fault its creation would meet (a folder that may not be written, a
  /// file system that takes no writes, a folder that is not there, a link
  /// on the way that the link rule does not follow).
  virtual IoStatus CheckCreatable(const std::string& path) = 0;
  /// The name of user `user`, or of group `group`, where the system can
  /// tell it; the number otherwise.
  virtual std::string UserName(uint32_t user) = 0;
  virtual std::string GroupName(uint32_t group) = 0;
  /// What the last call that gave kUntrustedLink refused.
  virtual LinkRefusal RefusedLink() { return {}; }
  /// Flushes the folder `folder` ("" the current one) to stable storage,
  /// so that a name just made in it survives a power cut. kNotSupported
  /// where the system has no such flush.
  virtual IoStatus SyncDirectory(const std::string& folder) = 0;

  /// One positioned transfer; `*done` is the number of bytes moved, which
  /// may be fewer than `count` and is never more (CountMoved).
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

/// What a transfer of `count` bytes that the OS says moved `moved` gives
/// back, in `*done` and as its status: a count above the one asked for
/// cannot be trusted, nor the bytes with it, so it is kOverlongTransfer,
/// and `*done` stops at `count` (every byte asked for may have moved).
inline IoStatus CountMoved(std::size_t moved, std::size_t count,
                           std::size_t* done) {
  if (moved > count) {
    *done = count;
    return IoFault::kOverlongTransfer;
  }
  *done = moved;
  return IoFault::kNone;
}

/// A path cut before its last name, by this system's separators.
struct PathParts {
  std::string folder;  ///< "" for the current directory
  std::string name;
};
PathParts SplitPath(const std::string& path);
/// `name` in `folder`, joined by this system's separator, nothing resolved.
std::string JoinPath(const std::string& folder, const std::string& name);
/// `path` as seen from `folder`: itself when it begins at a root (or, on
/// Windows, names a drive), otherwise joined to `folder`.
std::string PathFrom(const std::string& folder, const std::string& path);

}  // namespace ramparo

#endif  // RAMPARO_PLATFORM_FILE_SYSTEM_H_
