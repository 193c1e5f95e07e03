/*
 * Keeps a console and a file system in memory for tests. File records sit in one map by full path,
 * and opening a file or folder hands out a number that later calls turn back into a path; a number
 * that is not open makes the lookup throw. Operations that can be made to fail note the call first
 * and then ask the test's hook, before they touch any file contents, so an injected fault still
 * shows in the call list but changes no data. Changes and flushes that succeed also go, in order,
 * to a second list from which a crash can be replayed.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <cstring>

namespace ramparo {

int32_t FakeConsoleDevice::WriteStdout(std::string_view bytes) {
  // A negative count is never decremented, so it fails forever, while 2 fails two writes and then
  // stays at 0 to let the rest through. A failed write leaves both `stdout_bytes` and `log` as
  // they were.
  if (stdout_error != 0 && stdout_failures != 0) {
    if (stdout_failures > 0) --stdout_failures;
    return stdout_error;
  }
  stdout_bytes += bytes;
  log += bytes;
  return 0;
}

void FakeConsoleDevice::WriteStderr(std::string_view bytes) {
  // Kept in this buffer alone; `log` interleaves only standard output, the screen and key waits.
  stderr_bytes += bytes;
}

void FakeConsoleDevice::WriteScreen(std::string_view bytes) {
  ++screen_writes;
  screen_bytes += bytes;
  log += bytes;
}

void FakeConsoleDevice::SetEmergencyRestore(std::string_view bytes) {
  // Each call replaces the bytes of the one before, so a test sees the last sequence set.
  emergency_restore = bytes;
}

void FakeConsoleDevice::WaitForKey() {
  ++key_waits;
  log += "<KEY>";
}

std::vector<std::string> FakeFileSystem::Calls(
    const std::string& prefix) const {
  std::vector<std::string> matching;
  // Searching backwards from position 0 can match only at the start. Prefixes are plain text, so
  // "sync" also picks up "syncdir" calls and "open" also picks up "opendir"; add the space or the
  // access name to tell them apart.
  for (const std::string& call : calls)
    if (call.rfind(prefix, 0) == 0) matching.push_back(call);
  return matching;
}

IoStatus FakeFileSystem::Hook(const std::string& call, const std::string& path) {
  // Recorded before the hook runs, so a call that is made to fail is listed too.
  calls.push_back(call + " " + path);
  return fault_hook ? fault_hook(call, path) : IoStatus();
}

std::string FakeFileSystem::PathOf(DirectoryHandle directory,
                                   std::string_view name) const {
  return directories_.at(directory) + "/" + std::string(name);
}

IoStatus FakeFileSystem::OpenDirectory(const std::string& path,
                                      DirectoryHandle* directory) {
  const std::string wanted = path.empty() ? current_directory : path;
  if (IoStatus f = Hook("opendir", wanted); !f.ok()) return f;
  // The current directory needs no entry in `files`; this flag alone makes it missing. A path that
  // is given must have an entry, and one marked as a directory.
  if (path.empty() && current_directory_gone) return IoFault::kNotFound;
  if (!path.empty()) {
    auto it = files.find(path);
    if (it == files.end()) return IoFault::kNotFound;
    if (!it->second.directory) return IoFault::kPathNotFound;
  }
  *directory = next_handle_++;
  directories_[*directory] = wanted;
  // Counted only on success and lowered by CloseDirectory, so a count above zero at the end of a
  // test shows a folder left open.
  ++open_directories;
  return IoFault::kNone;
}

void FakeFileSystem::CloseDirectory(DirectoryHandle directory) {
  directories_.erase(directory);
  --open_directories;
}

std::string FakeFileSystem::FullPath(const std::string& directory,
                                     const std::string& name) {
  std::string path = directory.empty() ? current_directory : directory;
  if (!name.empty()) path += "/" + name;
  return path;
}

IoStatus FakeFileSystem::FindNamesIgnoringCase(
    DirectoryHandle directory, const std::string& name,
    std::vector<std::string>* found) {
  found->clear();
  // The trailing slash keeps "/game2/a" from counting as an entry of "/game".
  const std::string prefix = directories_.at(directory) + "/";
  for (const auto& [path, file] : files) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string entry = path.substr(prefix.size());
    // Entries of subfolders come through here as "sub/a", but their slash keeps them from matching
    // a plain file name.
    if (entry.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < entry.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(entry[i])) ==
                         std::tolower(static_cast<unsigned char>(name[i]));
    if (same) found->push_back(entry);
  }
  // Byte order puts capitals first: "TWDATA.DAT" comes before "twdata.dat".
  std::sort(found->begin(), found->end());
  return IoFault::kNone;
}

IoStatus FakeFileSystem::GetFolderStatus(DirectoryHandle directory,
                                         const std::string& /*name*/,
                                         FileStatus* status) {
  *status = FileStatus{};
  // Only the writers and the identity are filled in; the other fields keep their defaults. No call
  // is recorded and the hook is not asked.
  const auto folder = files.find(directories_.at(directory));
  // A folder with no entry of its own is one nobody else may write.
  if (folder == files.end()) return IoFault::kNone;
  status->writers = folder->second.writers;
  status->identity = IdentityOf(folder->second);
  return IoFault::kNone;
}

IoStatus FakeFileSystem::OpenFile(DirectoryHandle directory,
                                 const std::string& name, FileAccess access,
                                 FileHandle* handle) {
  // Indexed by the numeric value of FileAccess, so the order here must match the order of its
  // enumerators.
  static constexpr const char* kNames[] = {"open RW", "open WO", "open RO"};
  const std::string path = PathOf(directory, name);
  // The hook sees the path as asked for, before any link is followed and whether or not the file
  // exists.
  if (IoStatus f = Hook(kNames[static_cast<int>(access)], path);
      !f.ok())
    return f;
  auto it = files.find(path);
  if (it == files.end()) return IoFault::kNotFound;
  if (!it->second.link_to.empty()) {
    if (!FollowsLink(path)) return IoStatus(IoFault::kUntrustedLink, 40);
    // Follows one link only; `link_to` has to be a key of `files`.
    it = files.find(it->second.link_to);
    if (it == files.end()) return IoFault::kNotFound;
  }
  if (it->second.directory) return IoFault::kIsDirectory;
  *handle = next_handle_++;
  // Keeps the target's path, not the link's, so handles opened through the link and through the
  // real name share data and meet each other's locks.
  open_[*handle] = Open{it->first, access, {}};
  ++open_handles;
  return IoFault::kNone;
}

bool FakeFileSystem::FollowsLink(const std::string& path) const {
  const auto folder = files.find(path.substr(0, path.rfind('/')));
  const Writers writers =
      folder == files.end() ? Writers{} : folder->second.writers;
  if (writers.OnlyUsAndRoot()) return true;
  // In a sticky folder that others may write, the link is still followed if the folder has no
  // other owner and the link itself is writable by us and root only. The link must have an entry,
  // which both callers have checked.
  return writers.sticky && !writers.other_owner &&
         files.at(path).writers.OnlyUsAndRoot();
}

IoStatus FakeFileSystem::OpenForAppending(const std::string& path,
                                          bool create, FileHandle* handle,
                                          bool* made, FileStatus* folder) {
  *folder = FileStatus{};
  auto it = files.find(path);
  if (it != files.end() && !it->second.link_to.empty()) {
    *made = false;
    if (!FollowsLink(path)) return IoStatus(IoFault::kUntrustedLink, 40);
    it = files.find(it->second.link_to);
  }
  *made = it == files.end() && create;
  if (IoStatus f = Hook("append", path); !f.ok()) return f;
  if (it == files.end()) {
    if (!create) return IoFault::kNotFound;
    it = files.emplace(path, File{}).first;
    disk_events.push_back({DiskEvent::Kind::kCreate, path, 0, {}});
  }
  if (it->second.directory) return IoFault::kIsDirectory;
  *handle = next_handle_++;
  // The handle may read as well as write, and WriteAt still puts bytes at the offset it is given,
  // not at the end.
  open_[*handle] = Open{path, FileAccess::kReadWrite, {}};
  ++open_handles;
  return IoFault::kNone;
}

std::string FakeFileSystem::FromCurrent(const std::string& path) const {
  // Joins text without tidying it: "logs/a" becomes "/game/logs/a", but "./a" becomes "/game/./a",
  // which matches no key spelled "/game/a".
  return !path.empty() && path[0] == '/' ? path : current_directory + "/" + path;
}

FileIdentity FakeFileSystem::IdentityOf(File& file) {
  // Zero means not yet numbered, and the counter starts at 1. A test may preset the number, for
  // instance the same one in two entries to make them look like one file, but preset numbers can
  // coincide with those from the counter.
  if (file.identity == 0) file.identity = next_identity_++;
  return FileIdentity{1, file.identity};
}

IoStatus FakeFileSystem::GetPathStatus(const std::string& path,
                                       FileStatus* status) {
  const std::string full = FromCurrent(path);
  if (IoStatus f = Hook("stat", full); !f.ok()) return f;
  auto it = files.find(full);
  if (it == files.end()) return IoFault::kNotFound;
  status->size = static_cast<int64_t>(it->second.data.size());
  status->regular = it->second.regular && !it->second.directory;
  status->identity = IdentityOf(it->second);
  status->writers = it->second.writers;
  return IoFault::kNone;
}

IoStatus FakeFileSystem::GetStreamStatus(Stream stream, FileStatus* status) {
  const std::optional<std::string>& target =
      stream == Stream::kOutput ? stdout_path : stderr_path;
  // With no path set, the stream counts as something other than a regular file, and no call is
  // recorded.
  if (!target) return IoFault::kNotRegularFile;
  return GetPathStatus(*target, status);
}

IoStatus FakeFileSystem::CheckCreatable(const std::string& path) {
  return Hook("creatable", FromCurrent(path));
}

IoStatus FakeFileSystem::SyncDirectory(const std::string& folder) {
  const std::string full = folder.empty() ? current_directory : FromCurrent(folder);
  if (IoStatus f = Hook("syncdir", full); !f.ok()) return f;
  disk_events.push_back({DiskEvent::Kind::kSyncFolder, full, 0, {}});
  return IoFault::kNone;
}

IoStatus FakeFileSystem::CloseFile(FileHandle handle) {
  // A copy, because the erase destroys the entry that holds the path. The handle and its locks are
  // gone even when the hook reports a fault, so a failed close must not be repeated.
  const std::string path = open_.at(handle).path;
  open_.erase(handle);
  --open_handles;
  return Hook("close", path);
}

IoStatus FakeFileSystem::ReadAt(FileHandle handle, int64_t offset, void* buffer,
                               std::size_t count, std::size_t* done) {
  const Open& o = open_.at(handle);
  *done = 0;
  // Written out here rather than through Hook, because the list carries the range while the hook
  // gets the bare path.
  calls.push_back("read " + o.path + " " + std::to_string(offset) + "+" +
                  std::to_string(count));
  if (IoStatus f = fault_hook ? fault_hook("read", o.path) : IoStatus();
      !f.ok())
    return f;
  if (offset < 0) return IoFault::kBadOffset;
  if (o.access == FileAccess::kWriteOnly) return IoFault::kOther;
  const auto& data = files.at(o.path).data;
  const auto at = static_cast<std::size_t>(offset);
  // Reading at or past the end succeeds with `*done` at 0. With 100 bytes of data, 20 asked for at
  // offset 90 bring 10, or 5 under a `read_limit` of 5.
  if (at < data.size()) {
    *done = std::min({count, data.size() - at, read_limit.value_or(count)});
    std::memcpy(buffer, data.data() + at, *done);
  }
  return IoFault::kNone;
}

IoStatus FakeFileSystem::WriteAt(FileHandle handle, int64_t offset,
                                const void* buffer, std::size_t count,
                                std::size_t* done) {
  const Open& o = open_.at(handle);
  *done = 0;
  calls.push_back("write " + o.path + " " + std::to_string(offset) + "+" +
                  std::to_string(count));
  if (IoStatus f = fault_hook ? fault_hook("write", o.path) : IoStatus();
      !f.ok())
    return f;
  if (offset < 0) return IoFault::kBadOffset;
  if (o.access == FileAccess::kReadOnly) return IoFault::kOther;
  File& file = files.at(o.path);
  auto& data = file.data;
  const auto at = static_cast<std::size_t>(offset);
  std::size_t n = std::min(count, next_write_accepts.value_or(count));
  // Used up by this write even if the space check cuts it further; a write refused above leaves it
  // for the next one.
  next_write_accepts.reset();
  // What lies within the file or its reserved room takes no more space.
  const std::size_t allocated = std::max(data.size(), file.reserved);
  // Only growth past the allocated end is charged. With 100 bytes of data, 110 reserved and 5
  // left, 20 bytes at offset 105 have room for 110 - 105 + 5 = 10; they end at 115, so 5 are
  // charged and none are left.
  if (space_left && at + n > allocated) {
    const std::size_t room = std::max(allocated, at) - at + *space_left;
    n = std::min(n, room);
    if (at + n > allocated) *space_left -= at + n - allocated;
  }
  // A shortened write is a success with a smaller `*done`; it is an error only when nothing fits.
  // Writing zero bytes succeeds.
  if (n == 0 && count > 0) return IoFault::kNoSpace;
  // A write that starts beyond the end fills the gap with zeros.
  if (data.size() < at + n) data.resize(at + n);
  std::memcpy(data.data() + at, buffer, n);
  *done = n;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // Holds only the bytes accepted, so a replay sees a short write as short.
  disk_events.push_back(
      {DiskEvent::Kind::kWrite, o.path, offset, {bytes, bytes + n}});
  return IoFault::kNone;
}

IoStatus FakeFileSystem::GetFileStatus(FileHandle handle, FileStatus* status) {
  const Open& o = open_.at(handle);
  if (IoStatus f = Hook("status", o.path); !f.ok()) return f;
  File& file = files.at(o.path);
  status->size = static_cast<int64_t>(file.data.size());
  status->regular = file.regular && !file.directory;
  status->identity = IdentityOf(file);
  status->writers = file.writers;
  return IoFault::kNone;
}

IoStatus FakeFileSystem::ReserveRange(FileHandle handle, int64_t offset,
                                     int64_t length) {
  const Open& o = open_.at(handle);
  if (IoStatus f = Hook("reserve", o.path); !f.ok()) return f;
  if (!reserve_supported) return IoFault::kNotSupported;
  if (offset < 0 || length < 0) return IoFault::kBadOffset;
  if (o.access == FileAccess::kReadOnly) return IoFault::kOther;
  File& file = files.at(o.path);
  const std::size_t allocated = std::max(file.data.size(), file.reserved);
  const auto end = static_cast<std::size_t>(offset + length);
  // Charges only the part not yet allocated: reserving 0+150 on a 100-byte file costs 50, and
  // doing it again costs nothing. Unlike a write, it is refused whole when the space falls short.
  if (allocated < end) {
    if (space_left) {
      if (end - allocated > *space_left) return IoFault::kNoSpace;
      *space_left -= end - allocated;
    }
    // The data keeps its size, so the status calls do not show the reservation.
    file.reserved = end;
  }
  return IoFault::kNone;
}

IoStatus FakeFileSystem::TruncateFile(FileHandle handle, int64_t size) {
  const Open& o = open_.at(handle);
  calls.push_back("truncate " + o.path + " " + std::to_string(size));
  if (IoStatus f = fault_hook ? fault_hook("truncate", o.path) : IoStatus();
      !f.ok())
    return f;
  if (size < 0) return IoFault::kBadOffset;
  // Growing fills with zeros. Neither `reserved` nor `space_left` changes.
  files.at(o.path).data.resize(static_cast<std::size_t>(size));
  disk_events.push_back({DiskEvent::Kind::kTruncate, o.path, size, {}});
  return IoFault::kNone;
}

IoStatus FakeFileSystem::SyncFile(FileHandle handle) {
  const std::string& path = open_.at(handle).path;
  // A sync that fails leaves no event, so earlier writes do not count as flushed.
  if (IoStatus f = Hook("sync", path); !f.ok()) return f;
  disk_events.push_back({DiskEvent::Kind::kSync, path, 0, {}});
  return IoFault::kNone;
}

bool FakeFileSystem::Conflicts(FileHandle handle, const Lock& wanted) const {
  const auto overlap = [](const Lock& a, const Lock& b) {
    const auto reaches = [](const Lock& lock, int64_t offset) {
      // The end is exclusive: 0+10 and 10+5 do not overlap, since 10 < 10 is false. Length 0
      // reaches every later offset. Two ranges overlap when each reaches the other's start.
      return lock.length == 0 || offset < lock.offset + lock.length;
    };
    return reaches(a, b.offset) && reaches(b, a.offset);
  };
  const std::string& path = open_.at(handle).path;
  for (const auto& [other, open] : open_) {
    // Locks of the same handle never conflict with each other.
    if (other == handle || open.path != path) continue;
    for (const Lock& held : open.locks)
      if ((held.exclusive || wanted.exclusive) && overlap(held, wanted))
        return true;
  }
  return false;
}

IoStatus FakeFileSystem::LockCall(const std::string& call, FileHandle handle,
                                  int64_t offset, int64_t length,
                                  bool exclusive, bool take) {
  Open& open = open_.at(handle);
  calls.push_back(call + " " + open.path + " " + std::to_string(offset) + "+" +
                  std::to_string(length));
  if (IoStatus f = fault_hook ? fault_hook(call, open.path) : IoStatus();
      !f.ok())
    return f;
  const Lock wanted{offset, length, exclusive};
  if (Conflicts(handle, wanted)) return IoFault::kSharingViolation;
  // Only a lock that is taken is stored, and it lasts until CloseFile drops the handle's entry; a
  // test reports the same conflict but leaves nothing behind.
  if (take) open.locks.push_back(wanted);
  return IoFault::kNone;
}

IoStatus FakeFileSystem::TryLockRange(FileHandle handle, int64_t offset,
                                      int64_t length, bool exclusive) {
  return LockCall(exclusive ? "lock exclusive" : "lock shared", handle, offset,
                  length, exclusive, true);
}

IoStatus FakeFileSystem::TestLockRange(FileHandle handle, int64_t offset,
                                       int64_t length, bool exclusive) {
  return LockCall(exclusive ? "test exclusive" : "test shared", handle, offset,
                  length, exclusive, false);
}

}  // namespace ramparo
