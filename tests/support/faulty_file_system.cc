/*
 * Numbers the file system calls it receives, and either answers one with a planted fault or hands
 * it to `inner_`. A call goes through Count once, directly or by way of Failure, before `inner_`
 * is asked, and its place in `calls_` is the key looked up in `faults_`. A second count within one
 * call would shift the numbers of the calls after it. Calls on a handle are logged by the name
 * that OpenFile or OpenForAppending stored in `names_`, which CloseFile removes.
 */
#include "support/faulty_file_system.h"

#include <algorithm>

namespace ramparo {

namespace {

/// The bytes a transfer of `count` moves with `fault`, if any.
std::size_t Moved(const std::optional<FaultyFileSystem::Fault>& fault,
                  std::size_t count) {
  if (!fault) return count;
  // With 10 bytes asked for, a fault without `moves` gives 5, `moves` of 3 gives 3, and `moves` of
  // 20 is held to 10. A count of 1 halves to 0, so that transfer moves nothing.
  return std::min(count, fault->moves.value_or(count / 2));
}

}  // namespace

std::optional<FaultyFileSystem::Fault> FaultyFileSystem::Count(
    const char* name, const std::string& target) {
  calls_.push_back(std::string(name) + " " + SplitPath(target).name);
  // The call is logged before the lookup, so the size is already its number: the first call finds
  // size 1. The log only grows, so a fault is met at most once though it stays in the map.
  const auto it = faults_.find(static_cast<int>(calls_.size()));
  if (it == faults_.end()) return std::nullopt;
  return it->second;
}

std::optional<IoStatus> FaultyFileSystem::Failure(const char* name,
                                                  const std::string& target) {
  const std::optional<Fault> fault = Count(name, target);
  // A short transfer planted on a call that moves no bytes ends here: the call goes through and
  // `met_` stays as it was.
  if (!fault || fault->short_transfer) return std::nullopt;
  ++met_;
  return fault->status;
}

std::optional<IoStatus> FaultyFileSystem::Failure(const char* name,
                                                  FileHandle handle) {
  const auto it = names_.find(handle);
  // A handle with no stored name, such as one already closed, is still counted, under "?".
  return Failure(name, it == names_.end() ? "?" : it->second);
}

IoStatus FaultyFileSystem::OpenDirectory(const std::string& path,
                                         DirectoryHandle* directory) {
  // The test is whether a fault was planted, not what its status says: any status given back here
  // keeps the call from `inner_`.
  if (const auto failure = Failure("OpenDirectory", path)) return *failure;
  return inner_.OpenDirectory(path, directory);
}

IoStatus FaultyFileSystem::FindNamesIgnoringCase(
    DirectoryHandle directory, const std::string& name,
    std::vector<std::string>* found) {
  if (const auto failure = Failure("FindNamesIgnoringCase", name)) {
    // Names left from an earlier search must not pass for results of the failed one.
    found->clear();
    return *failure;
  }
  return inner_.FindNamesIgnoringCase(directory, name, found);
}

IoStatus FaultyFileSystem::GetFolderStatus(DirectoryHandle directory,
                                           const std::string& name,
                                           FileStatus* status) {
  if (const auto failure = Failure("GetFolderStatus", name)) return *failure;
  return inner_.GetFolderStatus(directory, name, status);
}

IoStatus FaultyFileSystem::OpenFile(DirectoryHandle directory,
                                    const std::string& name, FileAccess access,
                                    FileHandle* handle) {
  if (const auto failure = Failure("OpenFile", name)) return *failure;
  const IoStatus status = inner_.OpenFile(directory, name, access, handle);
  // Only a successful open gives a handle worth naming. Assignment also replaces an old name if
  // the handle value comes round again.
  if (status.ok()) names_[*handle] = SplitPath(name).name;
  return status;
}

IoStatus FaultyFileSystem::OpenForAppending(const std::string& path,
                                            bool create, FileHandle* handle,
                                            bool* made, FileStatus* folder) {
  // The path is looked up on `inner_` directly, so the extra query is not logged and later calls
  // keep their numbers. Without `create` it is not made at all, and `*made` is false.
  if (const auto failure = Failure("OpenForAppending", path)) {
    // As a failed open tells it: the making failed where the file was to
    // be made.
    FileStatus status;
    *made = create && inner_.GetPathStatus(path, &status) == IoFault::kNotFound;
    return *failure;
  }
  const IoStatus status =
      inner_.OpenForAppending(path, create, handle, made, folder);
  if (status.ok()) names_[*handle] = SplitPath(path).name;
  return status;
}

IoStatus FaultyFileSystem::CloseFile(FileHandle handle) {
  // The failure is worked out first because it needs the name that the next step erases.
  const std::optional<IoStatus> failure = Failure("CloseFile", handle);
  names_.erase(handle);
  const IoStatus status = inner_.CloseFile(handle);
  // A planted failure wins over the real outcome of the close.
  return failure ? *failure : status;
}

IoStatus FaultyFileSystem::GetPathStatus(const std::string& path,
                                         FileStatus* status) {
  if (const auto failure = Failure("GetPathStatus", path)) return *failure;
  return inner_.GetPathStatus(path, status);
}

IoStatus FaultyFileSystem::GetStreamStatus(Stream stream, FileStatus* status) {
  if (const auto failure = Failure(
          "GetStreamStatus", stream == Stream::kOutput ? "stdout" : "stderr"))
    return *failure;
  return inner_.GetStreamStatus(stream, status);
}

IoStatus FaultyFileSystem::CheckCreatable(const std::string& path) {
  if (const auto failure = Failure("CheckCreatable", path)) return *failure;
  return inner_.CheckCreatable(path);
}

IoStatus FaultyFileSystem::SyncDirectory(const std::string& folder) {
  if (const auto failure = Failure("SyncDirectory", folder)) return *failure;
  return inner_.SyncDirectory(folder);
}

IoStatus FaultyFileSystem::ReadAt(FileHandle handle, int64_t offset,
                                  void* buffer, std::size_t count,
                                  std::size_t* done) {
  // Count is used instead of Failure because a short transfer has to reach Moved and still add to
  // `met_`.
  const std::optional<Fault> fault = Count("ReadAt", handle);
  if (fault) ++met_;
  if (fault && !fault->short_transfer) {
    *done = 0;
    return fault->status;
  }
  return inner_.ReadAt(handle, offset, buffer, Moved(fault, count), done);
}

IoStatus FaultyFileSystem::WriteAt(FileHandle handle, int64_t offset,
                                   const void* buffer, std::size_t count,
                                   std::size_t* done) {
  const std::optional<Fault> fault = Count("WriteAt", handle);
  if (fault) ++met_;
  if (fault && !fault->short_transfer) {
    *done = 0;
    return fault->status;
  }
  // Only the front of the buffer goes out when the fault is short: 512 bytes asked for become 256
  // at the same offset, with `done` set by `inner_`. A caller's retry for the rest is a new call
  // with its own number.
  return inner_.WriteAt(handle, offset, buffer, Moved(fault, count), done);
}

IoStatus FaultyFileSystem::GetFileStatus(FileHandle handle,
                                         FileStatus* status) {
  if (const auto failure = Failure("GetFileStatus", handle)) return *failure;
  return inner_.GetFileStatus(handle, status);
}

IoStatus FaultyFileSystem::ReserveRange(FileHandle handle, int64_t offset,
                                        int64_t length) {
  if (const auto failure = Failure("ReserveRange", handle)) return *failure;
  return inner_.ReserveRange(handle, offset, length);
}

IoStatus FaultyFileSystem::TruncateFile(FileHandle handle, int64_t size) {
  if (const auto failure = Failure("TruncateFile", handle)) return *failure;
  return inner_.TruncateFile(handle, size);
}

IoStatus FaultyFileSystem::SyncFile(FileHandle handle) {
  if (const auto failure = Failure("SyncFile", handle)) return *failure;
  return inner_.SyncFile(handle);
}

IoStatus FaultyFileSystem::TryLockRange(FileHandle handle, int64_t offset,
                                        int64_t length, bool exclusive) {
  if (const auto failure = Failure("TryLockRange", handle)) return *failure;
  // A refusal by `inner_` itself comes back unchanged and does not add to `met_`, which counts
  // planted faults only.
  return inner_.TryLockRange(handle, offset, length, exclusive);
}

IoStatus FaultyFileSystem::TestLockRange(FileHandle handle, int64_t offset,
                                         int64_t length, bool exclusive) {
  if (const auto failure = Failure("TestLockRange", handle)) return *failure;
  return inner_.TestLockRange(handle, offset, length, exclusive);
}

}  // namespace ramparo
