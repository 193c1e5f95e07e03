// A file system that passes every call on to another one (the real one of
// the platform, or the double) and fails the calls a test names by their
// number, as strace's injection fails a system call: the in-process fault
// sweeps fail each call of a run in turn, with each fault, and need no
// tracer.
#ifndef RAMPARO_TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_
#define RAMPARO_TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace ramparo {

class FaultyFileSystem final : public FileSystem {
 public:
  /// What a named call meets instead of its own outcome.
  struct Fault {
    /// The fault it gives back, without making the call: nothing is
    /// opened, moved or flushed. A close closes all the same, as a close
    /// that fails does.
    IoStatus status;
    /// A transfer that moves half the bytes asked for and succeeds, as on
    /// a full medium or after a signal; `status` is then not used. Any
    /// other call goes through as it is.
    bool short_transfer = false;
    /// With `short_transfer`: the bytes it moves instead of half, if fewer
    /// than those asked for.
    std::optional<std::size_t> moves = std::nullopt;
  };

  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

  /// The `nth` call (from 1) that can fail meets `fault`. The calls that
  /// cannot fail (CloseDirectory, FullPath, HeldPath, UserName, GroupName,
  /// RefusedLink) are not
  /// counted.
  void Fail(int nth, Fault fault) { faults_[nth] = fault; }
  /// Every call counted so far, in order: the call's name and the last
  /// name of what it went to, as "WriteAt twdata.dat".
  const std::vector<std::string>& calls() const { return calls_; }
  /// How many of the faults given have been met.
  std::size_t met() const { return met_; }

  IoStatus OpenDirectory(const std::string& path,
                         DirectoryHandle* directory) override;
  void CloseDirectory(DirectoryHandle directory) override {
    inner_.CloseDirectory(directory);
  }
  std::string FullPath(const std::string& directory,
                       const std::string& name) override {
    return inner_.FullPath(directory, name);
  }
  std::string HeldPath(DirectoryHandle directory,
                       const std::string& name) override {
    return inner_.HeldPath(directory, name);
  }
  IoStatus FindNamesIgnoringCase(DirectoryHandle directory,
                                 const std::string& name,
                                 std::vector<std::string>* found) override;
  IoStatus GetFolderStatus(DirectoryHandle directory, const std::string& name,
                           FileStatus* status) override;
  IoStatus OpenFile(DirectoryHandle directory, const std::string& name,
                    FileAccess access, FileHandle* handle) override;
  IoStatus OpenForAppending(const std::string& path, bool create,
                            FileHandle* handle, bool* made,
                            FileStatus* folder) override;
  LinkRefusal RefusedLink() override { return inner_.RefusedLink(); }
  IoStatus CloseFile(FileHandle handle) override;
  IoStatus GetPathStatus(const std::string& path, FileStatus* status) override;
  IoStatus GetStreamStatus(Stream stream, FileStatus* status) override;
  IoStatus CheckCreatable(const std::string& path) override;
  std::string UserName(uint32_t user) override { return inner_.UserName(user); }
  std::string GroupName(uint32_t group) override {
    return inner_.GroupName(group);
  }
  IoStatus SyncDirectory(const std::string& folder) override;
  IoStatus ReadAt(FileHandle handle, int64_t offset, void* buffer,
                  std::size_t count, std::size_t* done) override;
  IoStatus WriteAt(FileHandle handle, int64_t offset, const void* buffer,
                   std::size_t count, std::size_t* done) override;
  IoStatus GetFileStatus(FileHandle handle, FileStatus* status) override;
  IoStatus ReserveRange(FileHandle handle, int64_t offset,
                        int64_t length) override;
  IoStatus TruncateFile(FileHandle handle, int64_t size) override;
  IoStatus SyncFile(FileHandle handle) override;
  IoStatus TryLockRange(FileHandle handle, int64_t offset, int64_t length,
                        bool exclusive) override;
  IoStatus TestLockRange(FileHandle handle, int64_t offset, int64_t length,
                         bool exclusive) override;

 private:
  /// Counts the call `name` to `target`; the fault it is to meet, if any.
  std::optional<Fault> Count(const char* name, const std::string& target);
  std::optional<Fault> Count(const char* name, FileHandle handle) {
    const auto it = names_.find(handle);
    return Count(name, it == names_.end() ? "?" : it->second);
  }
  /// A failure counted: its status, unless it only shortens a transfer.
  std::optional<IoStatus> Failure(const char* name, const std::string& target);
  std::optional<IoStatus> Failure(const char* name, FileHandle handle);

  FileSystem& inner_;
  std::map<int, Fault> faults_;
  std::vector<std::string> calls_;
  /// The name each open handle was opened by.
  std::map<FileHandle, std::string> names_;
  std::size_t met_ = 0;
};

}  // namespace ramparo

#endif  // RAMPARO_TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_
