#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#if defined(__linux__)
#endif
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/os_error_faults.h"

namespace ramparo {

namespace {

int Fd(FileHandle handle) { return static_cast<int>(handle); }

/// The directory is only looked through, never read, unless a name must
/// be found whatever its case: a directory that may be entered but not
/// listed still serves.
#ifdef O_PATH
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

/// Non-blocking, so that a FIFO in the file's place cannot hold the run;
/// on a regular file the flag changes nothing. By FileAccess.
constexpr int kOpenFlags[] = {
    O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
    O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
    O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
};

/// A lock on `length` bytes from `offset`, as fcntl takes it.
struct flock Range(int64_t offset, int64_t length, bool exclusive) {
  struct flock lock {};
  lock.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  return lock;
}

void Describe(const struct stat& status, FileStatus* file_status) {
  file_status->size = status.st_size;
  file_status->regular = S_ISREG(status.st_mode);
  file_status->identity = FileIdentity{static_cast<uint64_t>(status.st_dev),
                                       static_cast<uint64_t>(status.st_ino)};
  Writers& writers = file_status->writers;
  writers = Writers{};
  if (status.st_uid != 0 && status.st_uid != geteuid())
    writers.other_owner = static_cast<uint32_t>(status.st_uid);
  if ((status.st_mode & S_IWGRP) != 0)
    writers.group = static_cast<uint32_t>(status.st_gid);
  writers.anyone = (status.st_mode & S_IWOTH) != 0;
  writers.sticky = (status.st_mode & S_ISVTX) != 0;
}

/// Which symbolic link at a name in a folder an open follows.
enum class LinkRule : uint8_t {
  /// Any: nobody but the effective user and root may write the folder.
  kFollow,
  /// Only one that the effective user or root owns: the folder is sticky
  /// and theirs, so that nobody else can put a link in that one's place.
  kFollowOwnLinks,
  /// None: another user could have made it.
  kNoLink,
};

LinkRule RuleFor(const Writers& folder) {
  if (folder.OnlyUsAndRoot()) return LinkRule::kFollow;
  if (folder.sticky && !folder.other_owner) return LinkRule::kFollowOwnLinks;
  return LinkRule::kNoLink;
}

/// A held folder's handle carries its descriptor and its link rule, so that
/// an open in it looks nothing up.
DirectoryHandle FolderHandle(int fd, LinkRule rule) {
  return static_cast<DirectoryHandle>(fd) << 2 |
         static_cast<DirectoryHandle>(rule);
}
int FolderFd(DirectoryHandle directory) {
  return static_cast<int>(directory >> 2);
}
LinkRule RuleOf(DirectoryHandle directory) {
  return static_cast<LinkRule>(directory & 3);
}

/// The rest of an open whose first attempt failed: again after EINTR, and
/// again without O_NOFOLLOW for a link in a sticky folder that only its
/// owner could have put there.
int OpenAfterFailure(int folder, const char* name, int flags, LinkRule rule,
                     int guarded) {
  int fd = -1;
  while (errno == EINTR) {
    fd = openat(folder, name, guarded);
    if (fd >= 0) return fd;
  }
  if (errno != ELOOP || rule != LinkRule::kFollowOwnLinks) return fd;
  struct stat link {};
  if (fstatat(folder, name, &link, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(link.st_mode) ||
      (link.st_uid != 0 && link.st_uid != geteuid())) {
    errno = ELOOP;
    return -1;
  }
  do fd = openat(folder, name, flags);
  while (fd < 0 && errno == EINTR);
  return fd;
}

/// Opens `name` in the folder `folder` with `flags` under `rule`; -1 with
/// errno set, or ELOOP for a link the rule does not follow.
inline int OpenUnderRule(int folder, const char* name, int flags,
                         LinkRule rule) {
  const int guarded = rule == LinkRule::kFollow ? flags : flags | O_NOFOLLOW;
  const int fd = openat(folder, name, guarded);
  if (fd >= 0) return fd;
  return OpenAfterFailure(folder, name, flags, rule, guarded);
}

class RealFileSystem : public FileSystem {
 public:
  IoStatus OpenDirectory(const std::string& path,
                        DirectoryHandle* directory) override {
    int fd;
    do fd = open(path.empty() ? "." : path.c_str(), kDirectoryFlags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return OsErrorStatus(errno);
    struct stat status {};
    if (fstat(fd, &status) != 0) {
      const int error = errno;
      close(fd);
      return OsErrorStatus(error);
    }
    // A directory that was removed while the process stood in it.
    if (status.st_nlink == 0) {
      close(fd);
      return IoStatus(IoFault::kNotFound, ENOENT);
    }
    FileStatus folder;
    Describe(status, &folder);
    *directory = FolderHandle(fd, RuleFor(folder.writers));
    return IoFault::kNone;
  }

  void CloseDirectory(DirectoryHandle directory) override {
    close(FolderFd(directory));
  }

  std::string FullPath(const std::string& directory,
                       const std::string& name) override {
    const std::string given = directory.empty() ? "." : directory;
    // The file itself, links and all, where it is there: one file has one
    // name whichever way it was reached.
    if (!name.empty()) {
      const std::string joined =
          given.back() == '/' ? given + name : given + "/" + name;
      if (const std::unique_ptr<char, decltype(&free)> real(
              realpath(joined.c_str(), nullptr), &free);
          real)
        return real.get();
    }
    std::string path;
    // Canonical, so that one folder has one name whichever way it was
    // named; as given, made absolute, where that cannot be (a directory
    // deeper than the path limit, or one that is not there).
    if (const std::unique_ptr<char, decltype(&free)> real(
            realpath(given.c_str(), nullptr), &free);
        real) {
      path = real.get();
    } else if (given.front() == '/') {
      path = given;
    } else if (char here[PATH_MAX]; getcwd(here, sizeof here) != nullptr) {
      path = here;
      if (!directory.empty()) path += "/" + directory;
    } else if (const ssize_t n = readlink("/proc/self/cwd", here, sizeof here);
               n > 0 && static_cast<std::size_t>(n) < sizeof here) {
      // A current directory that was removed still has its old name here.
      path.assign(here, static_cast<std::size_t>(n));
      if (!directory.empty()) path += "/" + directory;
    } else {
      path = given;
    }
    if (!name.empty()) {
      if (path.back() != '/') path += '/';
      path += name;
    }
    return path;
  }

  IoStatus FindNameIgnoringCase(DirectoryHandle directory,
                               const std::string& name,
                               std::string* found) override {
    found->clear();
    const int fd =
        openat(FolderFd(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return OsErrorStatus(errno);
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
      const int error = errno;
      close(fd);
      return OsErrorStatus(error);
    }
    while (const dirent* entry = readdir(dir)) {
      if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
      if (found->empty() || *found > entry->d_name) *found = entry->d_name;
    }
    closedir(dir);
    return IoFault::kNone;
  }

  IoStatus OpenFile(DirectoryHandle directory, const std::string& name,
                   FileAccess access, FileHandle* handle) override {
    const int flags = kOpenFlags[static_cast<std::size_t>(access)];
    const int fd = OpenUnderRule(FolderFd(directory), name.c_str(), flags,
                                 RuleOf(directory));
    if (fd < 0) return OpenFault(errno, OsCall::kOpen);
    *handle = fd;
    return IoFault::kNone;
  }

  IoStatus OpenForAppending(const std::string& path, bool create,
                            FileHandle* handle, bool* made) override {
    constexpr int kFlags =
        O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    *made = false;
    const PathParts parts = SplitPath(path);
    int folder;
    do folder = open(parts.folder.empty() ? "." : parts.folder.c_str(),
                     kDirectoryFlags);
    while (folder < 0 && errno == EINTR);
    struct stat folder_status {};
    if (folder < 0 || fstat(folder, &folder_status) != 0) {
      const int error = errno;
      if (folder >= 0) close(folder);
      // No folder holds no journal; one to be made needs it.
      *made = create && (error == ENOENT || error == ENOTDIR);
      if (!create && error == ENOENT) return IoStatus(IoFault::kNotFound, error);
      return OsErrorStatus(error, *made ? OsCall::kCreate : OsCall::kOpen);
    }
    FileStatus described;
    Describe(folder_status, &described);
    const LinkRule rule = RuleFor(described.writers);
    const IoStatus status =
        OpenOrMake({folder, parts.name, rule}, kFlags, create, handle, made);
    close(folder);
    return status;
  }

  IoStatus GetPathStatus(const std::string& path,
                         FileStatus* file_status) override {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return OsErrorStatus(errno);
    Describe(status, file_status);
    return IoFault::kNone;
  }

  IoStatus GetStreamStatus(Stream stream, FileStatus* file_status) override {
    struct stat status {};
    const int fd = stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
    if (fstat(fd, &status) != 0) return OsErrorStatus(errno);
    Describe(status, file_status);
    return IoFault::kNone;
  }

  IoStatus CheckCreatable(const std::string& path) override {
    // A name taken by a link that leads nowhere is not made, as the
    // creation would find.
    if (struct stat link {}; lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
      return IoFault::kDanglingLink;
    const PathParts parts = SplitPath(path);
    const std::string folder = parts.folder.empty() ? "." : parts.folder;
    // As the creation would be judged: by the effective user, and EROFS
    // for a file system mounted read-only.
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
      return OsErrorStatus(errno, OsCall::kCreate);
    // Where the C library judges the access from the mode bits alone, a
    // read-only mount still answers here.
    if (struct statvfs volume {};
        statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY))
      return OsErrorStatus(EROFS, OsCall::kCreate);
    return IoFault::kNone;
  }

  IoStatus SyncDirectory(const std::string& folder) override {
    int fd;
    do fd = open(folder.empty() ? "." : folder.c_str(),
                 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return OsErrorStatus(errno, OsCall::kSync);
    const int result = fsync(fd);
    const int error = errno;
    close(fd);
    return result == 0 ? IoFault::kNone : OsErrorStatus(error, OsCall::kSync);
  }

  std::string UserName(uint32_t user) override {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(static_cast<uid_t>(user), &entry, buffer.data(),
                   buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr)
      return found->pw_name;
    return std::to_string(user);
  }

  std::string GroupName(uint32_t group) override {
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (getgrgid_r(static_cast<gid_t>(group), &entry, buffer.data(),
                   buffer.size(), &found) == 0 &&
        found != nullptr && found->gr_name != nullptr)
      return found->gr_name;
    return std::to_string(group);
  }

  IoStatus CloseFile(FileHandle handle) override {
    // After EINTR the descriptor is gone all the same on Linux.
    if (close(Fd(handle)) != 0 && errno != EINTR) return OsErrorStatus(errno);
    return IoFault::kNone;
  }

  IoStatus ReadAt(FileHandle handle, int64_t offset, void* buffer,
                 std::size_t count, std::size_t* done) override {
    ssize_t n;
    do n = pread(Fd(handle), buffer, count, static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      *done = 0;
      return OsErrorStatus(errno);
    }
    return CountMoved(static_cast<std::size_t>(n), count, done);
  }

  IoStatus WriteAt(FileHandle handle, int64_t offset, const void* buffer,
                  std::size_t count, std::size_t* done) override {
    ssize_t n;
    do n = pwrite(Fd(handle), buffer, count, static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      *done = 0;
      return OsErrorStatus(errno);
    }
    return CountMoved(static_cast<std::size_t>(n), count, done);
  }

  IoStatus GetFileStatus(FileHandle handle, FileStatus* file_status) override {
    struct stat status {};
    if (fstat(Fd(handle), &status) != 0) return OsErrorStatus(errno);
    Describe(status, file_status);
    return IoFault::kNone;
  }

  IoStatus ReserveRange(FileHandle handle, int64_t offset,
                        int64_t length) override {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
    // The system call itself, keeping the size: the C library's fall-back
    // where a file system has none writes into the file, and a file made
    // longer before the data is in it would end in zeros should the run
    // die there.
    if (fallocate(Fd(handle), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                  static_cast<off_t>(length)) != 0)
      return OsErrorStatus(errno, OsCall::kReserve);
    return IoFault::kNone;
#else
    // posix_fallocate lengthens the file at once: better no reservation.
    static_cast<void>(handle);
    static_cast<void>(offset);
    static_cast<void>(length);
    return IoFault::kNotSupported;
#endif
  }

  IoStatus TruncateFile(FileHandle handle, int64_t size) override {
    if (ftruncate(Fd(handle), static_cast<off_t>(size)) != 0)
      return OsErrorStatus(errno);
    return IoFault::kNone;
  }

  IoStatus SyncFile(FileHandle handle) override {
#if defined(F_FULLFSYNC)
    // fsync alone leaves the data in the drive's cache on these systems.
    if (fcntl(Fd(handle), F_FULLFSYNC) == 0) return IoFault::kNone;
    const int result = fsync(Fd(handle));
#elif defined(__linux__) || \
    (defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0)
    const int result = fdatasync(Fd(handle));
#else
    const int result = fsync(Fd(handle));
#endif
    return result == 0 ? IoFault::kNone
                       : OsErrorStatus(errno, OsCall::kSync);
  }

  IoStatus TryLockRange(FileHandle handle, int64_t offset, int64_t length,
                       bool exclusive) override {
    struct flock lock = Range(offset, length, exclusive);
#if defined(F_OFD_SETLK)
    // Tied to this open file, not to the process, and released with it.
    const int command = F_OFD_SETLK;
#else
    const int command = F_SETLK;
#endif
    if (fcntl(Fd(handle), command, &lock) != 0)
      return OsErrorStatus(errno, OsCall::kLock);
    return IoFault::kNone;
  }

  IoStatus TestLockRange(FileHandle handle, int64_t offset, int64_t length,
                         bool exclusive) override {
    struct flock lock = Range(offset, length, exclusive);
#if defined(F_OFD_GETLK)
    const int command = F_OFD_GETLK;
#else
    const int command = F_GETLK;
#endif
    if (fcntl(Fd(handle), command, &lock) != 0)
      return OsErrorStatus(errno, OsCall::kLock);
    // A conflicting lock is described in place; none leaves F_UNLCK.
    if (lock.l_type != F_UNLCK)
      return IoStatus(IoFault::kSharingViolation, EAGAIN);
    return IoFault::kNone;
  }

 private:
  /// The fault of a failed open: a link the rule does not follow is told
  /// as such.
  static IoStatus OpenFault(int error, OsCall call) {
    if (error == ELOOP) return IoStatus(IoFault::kUntrustedLink, error);
    return OsErrorStatus(error, call);
  }

  /// Opens `name` in `folder` if it is there, else makes it, never both at
  /// once: so that the run knows whether the name is its own to flush into
  /// its folder. A second try covers another run that made it meanwhile.
  /// A name in an open folder, and the rule its links are opened by.
  struct NameInFolder {
    int folder;
    const std::string& name;
    LinkRule rule;
  };
  static IoStatus OpenOrMake(const NameInFolder& at, int flags, bool create,
                             FileHandle* handle, bool* made) {
    const auto& [folder, name, rule] = at;
    for (int attempt = 0;; ++attempt) {
      *made = false;
      int fd = OpenUnderRule(folder, name.c_str(), flags, rule);
      if (fd >= 0) {
        *handle = fd;
        return IoFault::kNone;
      }
      if (errno != ENOENT || !create) return OpenFault(errno, OsCall::kOpen);
      *made = true;
      do fd = openat(folder, name.c_str(), flags | O_CREAT | O_EXCL, 0600);
      while (fd < 0 && errno == EINTR);
      if (fd >= 0) {
        *handle = fd;
        return IoFault::kNone;
      }
      if (errno != EEXIST) return OsErrorStatus(errno, OsCall::kCreate);
      // Still nothing to open: a symbolic link that leads nowhere, whose
      // target is never made.
      if (struct stat link {};
          attempt > 0 &&
          fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(link.st_mode))
        return IoFault::kDanglingLink;
      if (attempt > 0) return OsErrorStatus(EEXIST, OsCall::kCreate);
    }
  }
};

}  // namespace

std::unique_ptr<FileSystem> MakeRealFileSystem() {
  return std::make_unique<RealFileSystem>();
}

PathParts SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  std::size_t end = slash;  // "a//b" is b in a
  while (end > 0 && path[end - 1] == '/') --end;
  return {end == 0 ? "/" : path.substr(0, end), path.substr(slash + 1)};
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

std::string PathFrom(const std::string& folder, const std::string& path) {
  if (folder.empty() || path.starts_with('/')) return path;
  return JoinPath(folder, path);
}

}  // namespace ramparo
