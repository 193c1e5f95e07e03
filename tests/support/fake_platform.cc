#include "support/fake_platform.h"

#include <algorithm>
#include <cstring>

namespace ramparo {

void FakeConsoleDevice::WriteStdout(std::string_view bytes) {
  stdout_bytes += bytes;
  log += bytes;
}

void FakeConsoleDevice::WriteScreen(std::string_view bytes) {
  ++screen_writes;
  screen_bytes += bytes;
  log += bytes;
}

void FakeConsoleDevice::SetEmergencyRestore(std::string_view bytes) {
  emergency_restore = bytes;
}

void FakeConsoleDevice::WaitForKey() {
  ++key_waits;
  log += "<KEY>";
}

IoFault FakeFileSystem::Hook(const std::string& call, const std::string& path) {
  calls.push_back(call + " " + path);
  return fault_hook ? fault_hook(call, path) : IoFault::kNone;
}

IoFault FakeFileSystem::GetCurrentDirectory(std::string* directory) {
  if (IoFault f = Hook("getcwd", current_directory); f != IoFault::kNone)
    return f;
  if (current_directory_gone) return IoFault::kNotFound;
  *directory = current_directory;
  return IoFault::kNone;
}

std::string FakeFileSystem::JoinPath(const std::string& directory,
                                     std::string_view name) {
  return directory + "/" + std::string(name);
}

IoFault FakeFileSystem::FindNameIgnoringCase(const std::string& directory,
                                             std::string_view name,
                                             std::string* found) {
  found->clear();
  const std::string prefix = directory + "/";
  for (const auto& [path, file] : files) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string entry = path.substr(prefix.size());
    if (entry.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < entry.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(entry[i])) ==
                         std::tolower(static_cast<unsigned char>(name[i]));
    if (same && (found->empty() || entry < *found)) *found = entry;
  }
  return IoFault::kNone;
}

IoFault FakeFileSystem::OpenFile(const std::string& path, FileAccess access,
                                 FileHandle* handle) {
  static constexpr const char* kNames[] = {"open RW", "open WO", "open RO"};
  if (IoFault f = Hook(kNames[static_cast<int>(access)], path);
      f != IoFault::kNone)
    return f;
  auto it = files.find(path);
  if (it == files.end()) return IoFault::kNotFound;
  if (it->second.directory) return IoFault::kIsDirectory;
  *handle = next_handle_++;
  open_[*handle] = Open{path, access};
  ++open_handles;
  return IoFault::kNone;
}

IoFault FakeFileSystem::CreateEmptyFile(const std::string& path) {
  if (IoFault f = Hook("create", path); f != IoFault::kNone) return f;
  files.emplace(path, File{});
  return IoFault::kNone;
}

IoFault FakeFileSystem::CloseFile(FileHandle handle) {
  const std::string path = open_.at(handle).path;
  open_.erase(handle);
  --open_handles;
  return Hook("close", path);
}

IoFault FakeFileSystem::ReadAt(FileHandle handle, int64_t offset, void* buffer,
                               std::size_t count, std::size_t* done) {
  const Open& o = open_.at(handle);
  *done = 0;
  if (IoFault f = Hook("read", o.path); f != IoFault::kNone) return f;
  if (o.access == FileAccess::kWriteOnly) return IoFault::kOther;
  const auto& data = files.at(o.path).data;
  const auto at = static_cast<std::size_t>(offset);
  if (at < data.size()) {
    *done = std::min(count, data.size() - at);
    std::memcpy(buffer, data.data() + at, *done);
  }
  return IoFault::kNone;
}

IoFault FakeFileSystem::WriteAt(FileHandle handle, int64_t offset,
                                const void* buffer, std::size_t count,
                                std::size_t* done) {
  const Open& o = open_.at(handle);
  *done = 0;
  if (IoFault f = Hook("write", o.path); f != IoFault::kNone) return f;
  if (o.access == FileAccess::kReadOnly) return IoFault::kOther;
  std::size_t n = count;
  if (write_limit) {
    n = std::min(n, *write_limit);
    *write_limit -= n;
  }
  if (n == 0 && count > 0) return IoFault::kNoSpace;
  auto& data = files.at(o.path).data;
  const auto at = static_cast<std::size_t>(offset);
  if (data.size() < at + n) data.resize(at + n);
  std::memcpy(data.data() + at, buffer, n);
  *done = n;
  return IoFault::kNone;
}

IoFault FakeFileSystem::GetFileSize(FileHandle handle, int64_t* size) {
  const Open& o = open_.at(handle);
  if (IoFault f = Hook("size", o.path); f != IoFault::kNone) return f;
  *size = static_cast<int64_t>(files.at(o.path).data.size());
  return IoFault::kNone;
}

IoFault FakeFileSystem::ReserveRange(FileHandle handle, int64_t offset,
                                     int64_t length) {
  const Open& o = open_.at(handle);
  if (IoFault f = Hook("reserve", o.path); f != IoFault::kNone) return f;
  if (!reserve_supported) return IoFault::kNotSupported;
  if (o.access == FileAccess::kReadOnly) return IoFault::kOther;
  auto& data = files.at(o.path).data;
  const auto end = static_cast<std::size_t>(offset + length);
  if (data.size() < end) data.resize(end);
  return IoFault::kNone;
}

IoFault FakeFileSystem::TruncateFile(FileHandle handle, int64_t size) {
  const Open& o = open_.at(handle);
  if (IoFault f = Hook("truncate", o.path); f != IoFault::kNone) return f;
  files.at(o.path).data.resize(static_cast<std::size_t>(size));
  return IoFault::kNone;
}

IoFault FakeFileSystem::SyncFile(FileHandle handle) {
  return Hook("sync", open_.at(handle).path);
}

IoFault FakeFileSystem::TryLockRange(FileHandle handle, int64_t, int64_t,
                                     bool exclusive) {
  return Hook(exclusive ? "lock exclusive" : "lock shared",
              open_.at(handle).path);
}

}  // namespace ramparo
