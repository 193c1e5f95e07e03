/*
 * Gives the run-time POSIX file access behind the FileSystem interface: finding names, opening,
 * positioned reads and writes, sizing, flushing and range locks. Each operation that can fail
 * returns an IoFault and hands its result back through a pointer; failed system calls are
 * translated by FaultFromErrno, which searches one ordered table. The file system object keeps no
 * state of its own, so an open file is known only by the handle that OpenFile gives out and
 * CloseFile ends. Reads and writes carry their own offset, so no call depends on a file position
 * left by an earlier one.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <vector>

#include "runtime/file_system.h"

namespace ramparo {

namespace {

/// The calls whose errors are read differently.
enum class Call { kAny, kCreate, kLock, kReserve, kSync };

// One row of the table: an errno value, the call it applies to, and the fault reported for it. The
// same errno may appear in several rows with different calls.
struct ErrnoFault {
  int error;
  Call call;
  IoFault fault;
};

/// Every errno the file layer can meet, sorted into the program's faults.
/// Entries for a specific call come first and win over kAny.
const std::array kErrnoTable = {
    // A lock held by another process.
    ErrnoFault{EAGAIN, Call::kLock, IoFault::kSharingViolation},
    ErrnoFault{EACCES, Call::kLock, IoFault::kSharingViolation},
    ErrnoFault{EINVAL, Call::kLock, IoFault::kNotSupported},
    ErrnoFault{ENOLCK, Call::kLock, IoFault::kNotSupported},
    ErrnoFault{EOPNOTSUPP, Call::kLock, IoFault::kNotSupported},
    // File systems without fallocate, or files that are not regular.
    ErrnoFault{EOPNOTSUPP, Call::kReserve, IoFault::kNotSupported},
    ErrnoFault{EINVAL, Call::kReserve, IoFault::kNotSupported},
    ErrnoFault{ENODEV, Call::kReserve, IoFault::kNotSupported},
    ErrnoFault{ESPIPE, Call::kReserve, IoFault::kNotSupported},
    // Files that cannot be synchronised.
    ErrnoFault{EINVAL, Call::kSync, IoFault::kNotSupported},
    ErrnoFault{EROFS, Call::kSync, IoFault::kNotSupported},
    // A creation whose directory is gone.
    ErrnoFault{ENOENT, Call::kCreate, IoFault::kPathNotFound},
    ErrnoFault{EACCES, Call::kAny, IoFault::kAccessDenied},
    ErrnoFault{EPERM, Call::kAny, IoFault::kAccessDenied},
    ErrnoFault{EROFS, Call::kAny, IoFault::kWriteProtected},
    ErrnoFault{ETXTBSY, Call::kAny, IoFault::kSharingViolation},
    ErrnoFault{EAGAIN, Call::kAny, IoFault::kSharingViolation},
    ErrnoFault{ENOSPC, Call::kAny, IoFault::kNoSpace},
    ErrnoFault{EDQUOT, Call::kAny, IoFault::kNoSpace},
    ErrnoFault{EFBIG, Call::kAny, IoFault::kNoSpace},
    ErrnoFault{EIO, Call::kAny, IoFault::kDeviceError},
    ErrnoFault{ENXIO, Call::kAny, IoFault::kNoDevice},
    ErrnoFault{ENODEV, Call::kAny, IoFault::kNoDevice},
    ErrnoFault{ENOMEDIUM, Call::kAny, IoFault::kNotReady},
    ErrnoFault{EMEDIUMTYPE, Call::kAny, IoFault::kMediaError},
    ErrnoFault{ENOENT, Call::kAny, IoFault::kNotFound},
    ErrnoFault{ENOTDIR, Call::kAny, IoFault::kPathNotFound},
    ErrnoFault{EISDIR, Call::kAny, IoFault::kIsDirectory},
    ErrnoFault{EMFILE, Call::kAny, IoFault::kTooManyHandles},
    ErrnoFault{ENFILE, Call::kAny, IoFault::kTooManyHandles},
    ErrnoFault{ENOMEM, Call::kAny, IoFault::kNoMemory},
    ErrnoFault{EINVAL, Call::kAny, IoFault::kBadOffset},
    ErrnoFault{EOVERFLOW, Call::kAny, IoFault::kBadOffset},
    ErrnoFault{ESPIPE, Call::kAny, IoFault::kBadOffset},
};

// The first matching row wins, so order in the table matters. EINVAL from a lock gives
// kNotSupported, while EINVAL with the default call passes over the kLock, kReserve and kSync rows
// and gives kBadOffset. An errno without a row, such as EBADF, ends as kOther.
IoFault FaultFromErrno(int error, Call call = Call::kAny) {
  for (const ErrnoFault& entry : kErrnoTable)
    if (entry.error == error && (entry.call == call || entry.call == Call::kAny))
      return entry.fault;
  return IoFault::kOther;
}

int Fd(FileHandle handle) { return static_cast<int>(handle); }

class RealFileSystem : public FileSystem {
 public:
  IoFault GetCurrentDirectory(std::string* directory) override {
    std::vector<char> buffer(PATH_MAX);
    // getcwd reports ERANGE when the path and its terminating null do not fit; the buffer then
    // doubles and the call is repeated. Any other error ends the loop.
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) return FaultFromErrno(errno);
      buffer.resize(buffer.size() * 2);
    }
    *directory = buffer.data();
    return IoFault::kNone;
  }

  std::string JoinPath(const std::string& directory,
                       std::string_view name) override {
    std::string path = directory;
    // A separator is added only where none is there: "/tmp" and "A" give "/tmp/A", and "/" and "A"
    // give "/A", not "//A".
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
  }

  // Success with an empty *found means that no entry matched; a fault here means that the
  // directory could not be opened.
  IoFault FindNameIgnoringCase(const std::string& directory,
                               std::string_view name,
                               std::string* found) override {
    found->clear();
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return FaultFromErrno(errno);
    // strcasecmp needs a terminating null, which a string_view does not promise, hence the copy.
    const std::string wanted(name);
    while (const dirent* entry = readdir(dir)) {
      if (strcasecmp(entry->d_name, wanted.c_str()) != 0) continue;
      // Several entries may differ only in case, and readdir gives them in no fixed order. Keeping
      // the smallest in byte order makes the choice repeatable: of "data.txt" and "DATA.TXT" the
      // second is taken, as 'D' (68) sorts before 'd' (100).
      if (found->empty() || *found > entry->d_name) *found = entry->d_name;
    }
    closedir(dir);
    return IoFault::kNone;
  }

  // Opens existing files only: without O_CREAT a missing file comes back as kNotFound. *handle is
  // written only on success.
  IoFault OpenFile(const std::string& path, FileAccess access,
                   FileHandle* handle) override {
    int flags = O_CLOEXEC | O_NOCTTY;
    switch (access) {
      case FileAccess::kReadWrite:
        flags |= O_RDWR;
        break;
      case FileAccess::kWriteOnly:
        flags |= O_WRONLY;
        break;
      case FileAccess::kReadOnly:
        flags |= O_RDONLY;
        break;
    }
    int fd;
    do fd = open(path.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return FaultFromErrno(errno);
    *handle = fd;
    return IoFault::kNone;
  }

  // A file that already exists counts as success and keeps its contents, since O_EXCL makes open
  // fail with EEXIST instead of touching it. No handle is returned; use OpenFile afterwards.
  IoFault CreateEmptyFile(const std::string& path) override {
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
      return errno == EEXIST ? IoFault::kNone
                             : FaultFromErrno(errno, Call::kCreate);
    close(fd);
    return IoFault::kNone;
  }

  IoFault CloseFile(FileHandle handle) override {
    // After EINTR the descriptor is gone all the same on Linux.
    if (close(Fd(handle)) != 0 && errno != EINTR) return FaultFromErrno(errno);
    return IoFault::kNone;
  }

  // May deliver fewer bytes than asked and still return kNone, so callers must look at *done; at
  // the end of the file it is 0.
  IoFault ReadAt(FileHandle handle, int64_t offset, void* buffer,
                 std::size_t count, std::size_t* done) override {
    ssize_t n;
    do n = pread(Fd(handle), buffer, count, static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      *done = 0;
      return FaultFromErrno(errno);
    }
    *done = static_cast<std::size_t>(n);
    return IoFault::kNone;
  }

  // As with ReadAt, a short count is no fault: only the interrupted call is repeated, not the
  // unwritten remainder.
  IoFault WriteAt(FileHandle handle, int64_t offset, const void* buffer,
                  std::size_t count, std::size_t* done) override {
    ssize_t n;
    do n = pwrite(Fd(handle), buffer, count, static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      *done = 0;
      return FaultFromErrno(errno);
    }
    *done = static_cast<std::size_t>(n);
    return IoFault::kNone;
  }

  IoFault GetFileSize(FileHandle handle, int64_t* size) override {
    struct stat status {};
    if (fstat(Fd(handle), &status) != 0) return FaultFromErrno(errno);
    *size = status.st_size;
    return IoFault::kNone;
  }

  IoFault ReserveRange(FileHandle handle, int64_t offset,
                       int64_t length) override {
    // posix_fallocate returns the error number itself and does not set errno, so the result is
    // what gets translated.
    const int error = posix_fallocate(Fd(handle), static_cast<off_t>(offset),
                                      static_cast<off_t>(length));
    return error == 0 ? IoFault::kNone : FaultFromErrno(error, Call::kReserve);
  }

  // Works in both directions: a size beyond the present end extends the file with zero bytes.
  IoFault TruncateFile(FileHandle handle, int64_t size) override {
    if (ftruncate(Fd(handle), static_cast<off_t>(size)) != 0)
      return FaultFromErrno(errno);
    return IoFault::kNone;
  }

  IoFault SyncFile(FileHandle handle) override {
#if defined(__APPLE__)
    const int result = fsync(Fd(handle));
#else
    // fdatasync may leave out metadata that is not needed to read the data back, such as the
    // modification time, but a changed file size is still written.
    const int result = fdatasync(Fd(handle));
#endif
    return result == 0 ? IoFault::kNone : FaultFromErrno(errno, Call::kSync);
  }

  // Never waits: a conflicting lock fails at once with EAGAIN or EACCES, which the kLock rows turn
  // into kSharingViolation. A length of 0 locks from the offset to the end of the file, however
  // far it grows.
  IoFault TryLockRange(FileHandle handle, int64_t offset, int64_t length,
                       bool exclusive) override {
    // The zeroed structure matters: F_OFD_SETLK requires l_pid to be 0.
    struct flock lock {};
    lock.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
#if defined(F_OFD_SETLK)
    // Tied to this open file, not to the process, and released with it.
    const int command = F_OFD_SETLK;
#else
    // These locks belong to the process: they do not conflict within it, and closing any of its
    // descriptors for the file drops them all.
    const int command = F_SETLK;
#endif
    if (fcntl(Fd(handle), command, &lock) != 0)
      return FaultFromErrno(errno, Call::kLock);
    return IoFault::kNone;
  }
};

}  // namespace

std::unique_ptr<FileSystem> MakeRealFileSystem() {
  return std::make_unique<RealFileSystem>();
}

}  // namespace ramparo
