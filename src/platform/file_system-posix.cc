#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#endif
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/link_rule.h"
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


/// Who may write a file or folder of this owner and mode.
Writers WritersOf(uid_t owner, gid_t group, mode_t mode) {
  Writers writers;
  if (owner != 0 && owner != geteuid())
    writers.other_owner = static_cast<uint32_t>(owner);
  if ((mode & S_IWGRP) != 0) writers.group = static_cast<uint32_t>(group);
  writers.anyone = (mode & S_IWOTH) != 0;
  writers.sticky = (mode & S_ISVTX) != 0;
  return writers;
}

void Describe(const struct stat& status, FileStatus* file_status) {
  file_status->size = status.st_size;
  file_status->regular = S_ISREG(status.st_mode);
  file_status->links = static_cast<uint32_t>(status.st_nlink);
  file_status->identity = FileIdentity{static_cast<uint64_t>(status.st_dev),
                                       static_cast<uint64_t>(status.st_ino)};
  file_status->writers =
      WritersOf(status.st_uid, status.st_gid, status.st_mode);
}

#if defined(__linux__)
/// Whether a file system of this kind holds the kernel's own files, which
/// read as regular files but are none.
bool IsKernelFileSystem(decltype(statfs::f_type) type) {
  switch (static_cast<unsigned long>(type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

/// Whether the file at `name` in `folder` ("" the folder itself) is on a
/// file system of the kernel's own.
bool OnKernelFileSystem(int folder, const char* name) {
  const int fd = *name == '\0'
                     ? folder
                     : openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct statfs volume {};
  const bool kernel =
      fstatfs(fd, &volume) == 0 && IsKernelFileSystem(volume.f_type);
  if (fd != folder) close(fd);
  return kernel;
}
#endif

/// The status of the file at `name` in `folder` ("" the folder itself),
/// with its birth time where the system records one; a regular file of
/// the kernel's own is told as none. -1 with errno set on a failure.
int Examine(int folder, const char* name, int flags, FileStatus* file_status) {
  if (*name == '\0') flags |= AT_EMPTY_PATH;
#if defined(__linux__) && defined(STATX_BTIME)
  struct statx extended {};
  if (statx(folder, name, flags, STATX_BASIC_STATS | STATX_BTIME,
            &extended) != 0)
    return -1;
  struct stat status {};
  status.st_dev = makedev(extended.stx_dev_major, extended.stx_dev_minor);
  status.st_ino = static_cast<ino_t>(extended.stx_ino);
  status.st_mode = extended.stx_mode;
  status.st_nlink = extended.stx_nlink;
  status.st_uid = extended.stx_uid;
  status.st_gid = extended.stx_gid;
  status.st_size = static_cast<off_t>(extended.stx_size);
  Describe(status, file_status);
  if ((extended.stx_mask & STATX_BTIME) != 0 && extended.stx_btime.tv_sec > 0)
    file_status->identity.birth =
        static_cast<uint64_t>(extended.stx_btime.tv_sec) * 1000000000u +
        extended.stx_btime.tv_nsec;
#else
  struct stat status {};
  if (fstatat(folder, name, &status, flags) != 0) return -1;
  Describe(status, file_status);
#endif
#if defined(__linux__)
  // The kernel's own file systems have no device of their own: only then
  // is the file system asked.
  if (file_status->regular && major(status.st_dev) == 0 &&
      OnKernelFileSystem(folder, name))
    file_status->regular = false;
#endif
  return 0;
}

int FolderFd(DirectoryHandle directory) { return static_cast<int>(directory); }

/// The links a path may pass through, as the kernel allows.
constexpr int kHopLimit = 40;

/// An open descriptor, closed when it goes.
class Held {
 public:
  Held() = default;
  explicit Held(int fd) : fd_(fd) {}
  Held(Held&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Held& operator=(Held&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { Reset(); }
  int fd() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

/// Opens `path` in `at` as a folder to walk from; -1 with errno set.
int OpenFolder(int at, const char* path, int extra_flags) {
  int fd;
  do fd = openat(at, path, kDirectoryFlags | extra_flags);
  while (fd < 0 && errno == EINTR);
  return fd;
}

/// The folder `path` in `at` in one call, where the kernel can refuse every
/// symbolic link on the way; -1 where it cannot, or where a link is there.
int OpenWithoutLinks(int at, const std::string& path) {
#if defined(__linux__) && defined(SYS_openat2) && \
    __has_include(<linux/openat2.h>)
  struct open_how how {};
  how.flags = static_cast<uint64_t>(kDirectoryFlags);
  how.resolve = RESOLVE_NO_SYMLINKS;
  long fd;
  do fd = syscall(SYS_openat2, at, path.c_str(), &how, sizeof how);
  while (fd < 0 && errno == EINTR);
  return static_cast<int>(fd);
#else
  static_cast<void>(at);
  static_cast<void>(path);
  return -1;
#endif
}

/// Whether an open without links failed for want of telling, not for the
/// path: a link is on the way (ELOOP), or the kernel, or a filter in front
/// of it, has no such call or flags. The walk one name at a time decides.
bool CannotTell(int error) {
  return error == ELOOP || error == ENOSYS || error == EPERM ||
         error == EINVAL || error == E2BIG || error == EAGAIN;
}

/// The full path of the folder held as `fd`, where the system tells it;
/// "" otherwise.
std::string FolderPath(int fd) {
#if defined(__linux__)
  char path[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(self.c_str(), path, sizeof path);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof path && path[0] == '/')
    return std::string(path, static_cast<std::size_t>(n));
#elif defined(F_GETPATH)
  char path[PATH_MAX];
  if (fcntl(fd, F_GETPATH, path) == 0) return path;
#else
  static_cast<void>(fd);
#endif
  return "";
}

/// The names of `path` from its last to its first, as a walk pops them.
std::vector<std::string> NamesToWalk(const std::string& path) {
  std::vector<std::string> names;
  std::size_t end = path.size();
  while (end > 0) {
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    if (end > begin) names.push_back(path.substr(begin, end - begin));
    if (slash == std::string::npos) break;
    end = slash;
  }
  return names;
}

/// A walk of paths one name at a time from a held folder, under the link
/// rule, counting the links it passes through.
class PathWalk {
 public:
  explicit PathWalk(LinkRefusal* refusal) : refusal_(refusal) {}

  /// Walks the folders of `path` from `*folder` (the root for an absolute
  /// one), leaving `*folder` on the last one reached. A link on the way is
  /// followed only where the link rule lets, and its target walked as the
  /// rest of the path.
  IoStatus Folders(const std::string& path, Held* folder) {
    if (path.empty()) return IoFault::kNone;
    if (const int fd = OpenWithoutLinks(folder->fd(), path); fd >= 0) {
      *folder = Held(fd);
      return IoFault::kNone;
    } else if (!CannotTell(errno)) {
      // The kernel walked the path and failed as the walk below would.
      return OsErrorStatus(errno);
    }
    std::vector<std::string> names = NamesToWalk(path);
    if (path.front() == '/') {
      IoStatus status = Root(folder);
      if (!status.ok()) return status;
    }
    while (!names.empty()) {
      const std::string name = std::move(names.back());
      names.pop_back();
      if (name == ".") continue;
      if (const int fd = OpenFolder(folder->fd(), name.c_str(), O_NOFOLLOW);
          fd >= 0) {
        *folder = Held(fd);
        continue;
      }
      const int error = errno;
      if (error != ELOOP && error != ENOTDIR) return OsErrorStatus(error);
      std::string target;
      bool link = false;
      const IoStatus status = ReadLink(*folder, name, true, &target, &link);
      if (!link) return status.ok() ? OsErrorStatus(error) : status;
      if (!status.ok()) return status;
      if (target.front() == '/') {
        const IoStatus rooted = Root(folder);
        if (!rooted.ok()) return rooted;
      }
      for (std::string& part : NamesToWalk(target))
        names.push_back(std::move(part));
    }
    return IoFault::kNone;
  }

  /// Follows the link at `*name` in `*folder` where the link rule lets:
  /// `*folder` becomes the folder that holds its target, `*name` the
  /// target's last name. `*link` false where no link is there.
  IoStatus ThroughLink(Held* folder, std::string* name, bool* link) {
    std::string target;
    IoStatus status = ReadLink(*folder, *name, false, &target, link);
    if (!*link || !status.ok()) return status;
    PathParts parts = SplitPath(target);
    // A target that ends in a folder: the name is the folder itself.
    if (parts.name.empty() || parts.name == "." || parts.name == "..") {
      parts.folder = target;
      parts.name = ".";
    }
    *name = parts.name;
    return Folders(parts.folder, folder);
  }

 private:
  static IoStatus Root(Held* folder) {
    const int fd = OpenFolder(AT_FDCWD, "/", 0);
    if (fd < 0) return OsErrorStatus(errno);
    *folder = Held(fd);
    return IoFault::kNone;
  }

  /// The target of the link at `name` in `folder`, where the folder's link
  /// rule follows it; kUntrustedLink, told in the refusal, where not.
  IoStatus ReadLink(const Held& folder, const std::string& name,
                    bool to_a_folder, std::string* target, bool* link) {
    *link = false;
    struct stat entry {};
    if (fstatat(folder.fd(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
      return OsErrorStatus(errno);
    if (!S_ISLNK(entry.st_mode)) return IoFault::kNone;
    *link = true;
    struct stat held {};
    if (fstat(folder.fd(), &held) != 0) return OsErrorStatus(errno);
    const Writers writers = WritersOf(held.st_uid, held.st_gid, held.st_mode);
    const LinkRule rule = RuleFor(writers);
    const bool ours = entry.st_uid == 0 || entry.st_uid == geteuid();
    if (rule == LinkRule::kNoLink ||
        (rule == LinkRule::kFollowOwnLinks && !ours)) {
      const std::string where = FolderPath(folder.fd());
      *refusal_ = LinkRefusal{where.empty() ? "" : JoinPath(where, name),
                              writers, true, to_a_folder,
                              !to_a_folder && hops_ == 0};
      return IoStatus(IoFault::kUntrustedLink, ELOOP);
    }
    if (++hops_ > kHopLimit) return OsErrorStatus(ELOOP);
    char text[PATH_MAX];
    const ssize_t n = readlinkat(folder.fd(), name.c_str(), text, sizeof text);
    if (n < 0) return OsErrorStatus(errno);
    if (n == 0 || static_cast<std::size_t>(n) >= sizeof text)
      return OsErrorStatus(ENAMETOOLONG);
    target->assign(text, static_cast<std::size_t>(n));
    return IoFault::kNone;
  }

  LinkRefusal* refusal_;
  int hops_ = 0;
};

/// Opens `name` in `folder`, never through a link: the fast way, which
/// every candidate takes. -1 with errno set (ELOOP at a link).
inline int OpenNoLink(int folder, const char* name, int flags) {
  int fd;
  do fd = openat(folder, name, flags | O_NOFOLLOW);
  while (fd < 0 && errno == EINTR);
  return fd;
}

class RealFileSystem : public FileSystem {
 public:
  IoStatus OpenDirectory(const std::string& path,
                        DirectoryHandle* directory) override {
    // The current directory, which the caller chose, is where a relative
    // path starts.
    Held folder(OpenFolder(AT_FDCWD, ".", 0));
    if (folder.fd() < 0) return OsErrorStatus(errno);
    const IoStatus walked = PathWalk(&refusal_).Folders(path, &folder);
    if (!walked.ok()) return walked;
    struct stat status {};
    if (fstat(folder.fd(), &status) != 0) return OsErrorStatus(errno);
    // A directory that was removed while the process stood in it.
    if (status.st_nlink == 0) return IoStatus(IoFault::kNotFound, ENOENT);
    *directory = static_cast<DirectoryHandle>(folder.Release());
    return IoFault::kNone;
  }

  void CloseDirectory(DirectoryHandle directory) override {
    close(FolderFd(directory));
  }

  LinkRefusal RefusedLink() override { return refusal_; }

  std::string HeldPath(DirectoryHandle directory,
                       const std::string& name) override {
    std::string last = name;
    const Held folder = FinalFolder(FolderFd(directory), &last);
    if (folder.fd() < 0) return "";
    const std::string path = FolderPath(folder.fd());
    if (path.empty()) return "";
    return last.empty() || last == "." ? path : JoinPath(path, last);
  }

  IoStatus GetFolderStatus(DirectoryHandle directory, const std::string& name,
                           FileStatus* status) override {
    std::string last = name;
    const Held folder = FinalFolder(FolderFd(directory), &last);
    if (folder.fd() < 0) return OsErrorStatus(errno);
    if (Examine(folder.fd(), "", 0, status) != 0) return OsErrorStatus(errno);
    return IoFault::kNone;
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

  IoStatus FindNamesIgnoringCase(DirectoryHandle directory,
                                 const std::string& name,
                                 std::vector<std::string>* found) override {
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
    while (const dirent* entry = readdir(dir))
      if (strcasecmp(entry->d_name, name.c_str()) == 0)
        found->push_back(entry->d_name);
    closedir(dir);
    std::sort(found->begin(), found->end());
    return IoFault::kNone;
  }

  IoStatus OpenFile(DirectoryHandle directory, const std::string& name,
                   FileAccess access, FileHandle* handle) override {
    const int flags = kOpenFlags[static_cast<std::size_t>(access)];
    const int fd = OpenNoLink(FolderFd(directory), name.c_str(), flags);
    if (fd >= 0) {
      *handle = fd;
      return IoFault::kNone;
    }
    return OpenThroughLinks(errno, FolderFd(directory), name, flags, handle);
  }

  IoStatus OpenForAppending(const std::string& path, bool create,
                            FileHandle* handle, bool* made,
                            FileStatus* folder_status) override {
    constexpr int kFlags =
        O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    *made = false;
    const PathParts parts = SplitPath(path);
    Held folder(OpenFolder(AT_FDCWD, ".", 0));
    IoStatus status = folder.fd() < 0 ? OsErrorStatus(errno) : IoStatus();
    PathWalk walk(&refusal_);
    if (status.ok()) status = walk.Folders(parts.folder, &folder);
    if (!status.ok()) {
      // No folder holds no journal; one to be made needs it.
      const int error = status.os_error;
      *made = create && (error == ENOENT || error == ENOTDIR);
      if (status.fault == IoFault::kUntrustedLink) {
        *made = false;
        return status;
      }
      if (!create && error == ENOENT) return IoStatus(IoFault::kNotFound, error);
      return OsErrorStatus(error, *made ? OsCall::kCreate : OsCall::kOpen);
    }
    return OpenOrMake(walk, std::move(folder), parts.name, kFlags,
                      AppendTarget{create, handle, made, folder_status});
  }

  IoStatus GetPathStatus(const std::string& path,
                         FileStatus* file_status) override {
    PathParts parts = SplitPath(path);
    Held folder(OpenFolder(AT_FDCWD, ".", 0));
    if (folder.fd() < 0) return OsErrorStatus(errno);
    PathWalk walk(&refusal_);
    IoStatus status = walk.Folders(parts.folder, &folder);
    for (bool link = true; status.ok() && link;)
      status = walk.ThroughLink(&folder, &parts.name, &link);
    if (!status.ok()) return status;
    if (Examine(folder.fd(), parts.name.c_str(), AT_SYMLINK_NOFOLLOW,
                file_status) != 0)
      return OsErrorStatus(errno);
    return IoFault::kNone;
  }

  IoStatus GetStreamStatus(Stream stream, FileStatus* file_status) override {
    const int fd = stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
    if (Examine(fd, "", 0, file_status) != 0) return OsErrorStatus(errno);
    return IoFault::kNone;
  }

  IoStatus CheckCreatable(const std::string& path) override {
    const PathParts parts = SplitPath(path);
    Held folder(OpenFolder(AT_FDCWD, ".", 0));
    IoStatus status = folder.fd() < 0 ? OsErrorStatus(errno) : IoStatus();
    if (status.ok()) status = PathWalk(&refusal_).Folders(parts.folder, &folder);
    if (status.fault == IoFault::kUntrustedLink) return status;
    if (!status.ok()) return OsErrorStatus(status.os_error, OsCall::kCreate);
    // A name taken by a link that leads nowhere is not made, as the
    // creation would find.
    if (struct stat link {};
        fstatat(folder.fd(), parts.name.c_str(), &link, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        S_ISLNK(link.st_mode))
      return IoFault::kDanglingLink;
    // As the creation would be judged: by the effective user, and EROFS
    // for a file system mounted read-only.
    if (faccessat(folder.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0)
      return OsErrorStatus(errno, OsCall::kCreate);
    // Where the C library judges the access from the mode bits alone, a
    // read-only mount still answers here.
    if (struct statvfs volume {};
        fstatvfs(folder.fd(), &volume) == 0 && (volume.f_flag & ST_RDONLY))
      return OsErrorStatus(EROFS, OsCall::kCreate);
    return IoFault::kNone;
  }

  IoStatus SyncDirectory(const std::string& path) override {
    Held folder(OpenFolder(AT_FDCWD, ".", 0));
    IoStatus status = folder.fd() < 0 ? OsErrorStatus(errno) : IoStatus();
    if (status.ok()) status = PathWalk(&refusal_).Folders(path, &folder);
    if (status.fault == IoFault::kUntrustedLink) return status;
    if (!status.ok()) return OsErrorStatus(status.os_error, OsCall::kSync);
    int fd;
    do fd = openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    if (Examine(Fd(handle), "", 0, file_status) != 0)
      return OsErrorStatus(errno);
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
  /// Where a journal's open puts what it found.
  struct AppendTarget {
    bool create;
    FileHandle* handle;
    bool* made;
    FileStatus* folder;
  };

  /// The folder that holds what `*name` in `folder_fd` leads to, links at
  /// it followed under the link rule, and the last name there; where a link
  /// is not followed, the held folder and the name as given.
  static Held FinalFolder(int folder_fd, std::string* name) {
    Held folder(fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
    if (folder.fd() < 0 || name->empty()) return folder;
    LinkRefusal ignored;
    PathWalk walk(&ignored);
    for (bool link = true; link;) {
      Held before(fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0));
      if (before.fd() < 0) return before;
      std::string was = *name;
      if (!walk.ThroughLink(&folder, name, &link).ok()) {
        *name = std::move(was);
        return before;
      }
    }
    return folder;
  }

  /// The fault of a failed open.
  static IoStatus OpenFault(int error, OsCall call) {
    return OsErrorStatus(error, call);
  }

  /// Opens `name` in `folder_fd`, a link at it followed where the link rule
  /// lets and its target walked: the slow way, once the fast one met a
  /// link or a fault.
  IoStatus OpenThroughLinks(
      int error, int folder_fd, std::string name, int flags,
      FileHandle* handle) {
    if (error != ELOOP) return OpenFault(error, OsCall::kOpen);
    Held folder(fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
    if (folder.fd() < 0) return OsErrorStatus(errno);
    PathWalk walk(&refusal_);
    for (;;) {
      bool link = false;
      const IoStatus status = walk.ThroughLink(&folder, &name, &link);
      if (!status.ok()) return status;
      // ELOOP for a file that is no link is the kernel's own.
      if (!link) return OpenFault(ELOOP, OsCall::kOpen);
      const int fd = OpenNoLink(folder.fd(), name.c_str(), flags);
      if (fd >= 0) {
        *handle = fd;
        return IoFault::kNone;
      }
      if (errno != ELOOP) return OpenFault(errno, OsCall::kOpen);
    }
  }

  /// Opens `name` in `folder` if it is there, else makes it, never both at
  /// once: so that the run knows whether the name is its own to flush into
  /// its folder. A link at the name is followed under the link rule, but
  /// its target is never made. A second try covers another run that made
  /// it meanwhile.
  IoStatus OpenOrMake(PathWalk& walk, Held folder, std::string name,
                      int flags, AppendTarget target) {
    bool through_link = false;
    for (int attempt = 0;; ++attempt) {
      *target.made = false;
      int fd = OpenNoLink(folder.fd(), name.c_str(), flags);
      if (fd < 0 && errno == ELOOP) {
        bool link = false;
        const IoStatus status = walk.ThroughLink(&folder, &name, &link);
        if (!status.ok()) {
          // The target's folder is not there: nothing to make.
          if (target.create && status.fault != IoFault::kUntrustedLink &&
              (status.os_error == ENOENT || status.os_error == ENOTDIR))
            return IoFault::kDanglingLink;
          return status;
        }
        if (!link) return OpenFault(ELOOP, OsCall::kOpen);
        through_link = true;
        --attempt;
        continue;
      }
      if (fd >= 0) {
        *target.handle = fd;
        if (Examine(folder.fd(), "", 0, target.folder) != 0) {
          const int error = errno;
          close(fd);
          return OsErrorStatus(error);
        }
        return IoFault::kNone;
      }
      if (errno != ENOENT || !target.create)
        return OpenFault(errno, OsCall::kOpen);
      // A link's target is never made, so that a link planted there
      // cannot steer where a file goes.
      if (through_link) return IoFault::kDanglingLink;
      if (attempt > 0) return OsErrorStatus(EEXIST, OsCall::kCreate);
      *target.made = true;
      do fd = openat(folder.fd(), name.c_str(),
                     flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
      while (fd < 0 && errno == EINTR);
      if (fd >= 0) {
        *target.handle = fd;
        if (Examine(folder.fd(), "", 0, target.folder) != 0) {
          const int error = errno;
          close(fd);
          return OsErrorStatus(error, OsCall::kCreate);
        }
        return IoFault::kNone;
      }
      if (errno != EEXIST) return OsErrorStatus(errno, OsCall::kCreate);
    }
  }

  LinkRefusal refusal_;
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
