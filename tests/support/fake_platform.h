// Test doubles of the platform: a console that records, a clock that is
// set, and a file system in memory whose faults are chosen by the test.
#ifndef RAMPARO_TESTS_SUPPORT_FAKE_PLATFORM_H_
#define RAMPARO_TESTS_SUPPORT_FAKE_PLATFORM_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console_device.h"
#include "platform/file_system.h"
#include "platform/timer.h"

namespace ramparo {

class FakeConsoleDevice : public ConsoleDevice {
 public:
  bool stdin_console = true;
  bool stdout_console = true;
  bool has_screen = true;
  ScreenSize size{80, 25};
  std::string stdout_bytes;
  std::string screen_bytes;
  int screen_writes = 0;
  int key_waits = 0;
  /// Everything in the order it was written, keys marked as "<KEY>".
  std::string log;

  std::string stderr_bytes;

  bool StdinIsConsole() const override { return stdin_console; }
  bool StdoutIsConsole() const override { return stdout_console; }
  /// What WriteStdout gives back: an OS error, for a standard output
  /// that cannot be written.
  int32_t stdout_error = 0;
  /// How many writes to standard output fail with `stdout_error` before
  /// the rest go out; -1 for all of them.
  int stdout_failures = -1;
  int32_t WriteStdout(std::string_view bytes) override;
  void WriteStderr(std::string_view bytes) override;
  bool HasScreen() const override { return has_screen; }
  ScreenSize GetScreenSize() const override { return size; }
  void WriteScreen(std::string_view bytes) override;
  void SetEmergencyRestore(std::string_view bytes) override;
  void WaitForKey() override;
  std::string emergency_restore;
};

class FakeClock : public Clock {
 public:
  LocalTime now{0, 0, 0, 0};
  UtcTime utc{2026, 12, 22, 0, 0, 0, 0};
  int reads = 0;
  LocalTime Now() override {
    ++reads;
    return now;
  }
  UtcTime NowUtc() override { return utc; }
};

/// Time passes only by sleeping, so a wait runs its course at once.
class FakeTimer : public Timer {
 public:
  std::chrono::milliseconds elapsed{0};
  std::vector<std::chrono::milliseconds> sleeps;
  /// Called on every sleep, for a test that acts while the run waits.
  std::function<void()> on_sleep;

  std::chrono::milliseconds Elapsed() override { return elapsed; }
  void Sleep(std::chrono::milliseconds duration) override {
    sleeps.push_back(duration);
    elapsed += duration;
    if (on_sleep) on_sleep();
  }
};

/// Files by full path; the current directory is "/game". Faults are
/// injected per call through `fault_hook`, which sees the call's name and
/// path.
class FakeFileSystem : public FileSystem {
 public:
  struct File {
    std::vector<uint8_t> data;
    bool directory = false;
    bool regular = true;  ///< false: a FIFO or a device
    uint64_t identity = 0;
    /// Who else may write it; a folder's decide the link rule.
    Writers writers;
    /// A symbolic link to the file of this full path, where the file is
    /// one.
    std::string link_to;
    /// The end of the room a reservation allocated, which the size does
    /// not show.
    std::size_t reserved = 0;
  };
  std::map<std::string, File> files;
  std::string current_directory = "/game";
  bool current_directory_gone = false;
  /// Returns a fault to inject for ("open", "read", "write", ...), with an
  /// OS error when the test gives one, or kNone.
  std::function<IoStatus(const std::string& call, const std::string& path)>
      fault_hook;
  /// Bytes the medium can still add to the end of a file; a write that
  /// would add more is cut short (or refused when it adds none), and so is
  /// a reservation.
  std::optional<std::size_t> space_left;
  /// The next write accepts at most this many bytes, as an interrupted
  /// write does.
  std::optional<std::size_t> next_write_accepts;
  /// A read brings at most this many bytes, as FUSE file systems may.
  std::optional<std::size_t> read_limit;
  bool reserve_supported = true;
  /// The files that standard output and standard error go to, if any.
  std::optional<std::string> stdout_path;
  std::optional<std::string> stderr_path;

  /// Every change that reaches a file and every flush, in order: what a
  /// power cut may keep or lose, for the crash-state tests.
  struct DiskEvent {
    enum class Kind : uint8_t { kWrite, kTruncate, kCreate, kSync, kSyncFolder };
    Kind kind;
    /// The file, or the folder for kSyncFolder.
    std::string path;
    /// Where a write went, or the size a truncation left.
    int64_t offset = 0;
    std::vector<uint8_t> bytes;
  };
  std::vector<DiskEvent> disk_events;
  /// "open RW /game/twdata.dat", "read /game/twdata.dat 19152+126", ...;
  /// transfers and locks name their offset and byte count.
  std::vector<std::string> calls;
  int open_handles = 0;
  int open_directories = 0;

  IoStatus OpenDirectory(const std::string& path,
                        DirectoryHandle* directory) override;
  void CloseDirectory(DirectoryHandle directory) override;
  std::string FullPath(const std::string& directory,
                       const std::string& name) override;
  IoStatus FindNamesIgnoringCase(DirectoryHandle directory,
                                 const std::string& name,
                                 std::vector<std::string>* found) override;
  /// The writers of the held folder's entry in `files`, where there is
  /// one, whatever the name.
  IoStatus GetFolderStatus(DirectoryHandle directory, const std::string& name,
                           FileStatus* status) override;
  IoStatus OpenFile(DirectoryHandle directory, const std::string& name,
                   FileAccess access, FileHandle* handle) override;
  /// Files by the path given; "append" to the hook.
  IoStatus OpenForAppending(const std::string& path, bool create,
                            FileHandle* handle, bool* made,
                            FileStatus* folder) override;
  /// "stat" to the hook, with the full path.
  IoStatus GetPathStatus(const std::string& path, FileStatus* status) override;
  /// The file named by `stdout_path` or `stderr_path`, if any.
  IoStatus GetStreamStatus(Stream stream, FileStatus* status) override;
  /// "creatable" to the hook, whose fault it gives.
  IoStatus CheckCreatable(const std::string& path) override;
  /// "syncdir" to the hook.
  IoStatus SyncDirectory(const std::string& folder) override;
  std::string UserName(uint32_t user) override {
    return "user" + std::to_string(user);
  }
  std::string GroupName(uint32_t group) override {
    return "group" + std::to_string(group);
  }
  IoStatus CloseFile(FileHandle handle) override;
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
  /// Tells "test exclusive" or "test shared" to the hook, whose fault it
  /// gives.
  IoStatus TestLockRange(FileHandle handle, int64_t offset, int64_t length,
                         bool exclusive) override;

  std::vector<uint8_t>& Data(const std::string& name = "twdata.dat") {
    return files[current_directory + "/" + name].data;
  }
  /// The calls whose names start with `prefix`, in order.
  std::vector<std::string> Calls(const std::string& prefix) const;

 private:
  struct Lock {
    int64_t offset;
    int64_t length;  ///< 0: to whatever end the file ever has
    bool exclusive;
  };
  struct Open {
    std::string path;
    FileAccess access;
    std::vector<Lock> locks;
  };
  /// Whether another handle holds a lock on the path of `handle` that
  /// keeps `wanted` out.
  bool Conflicts(FileHandle handle, const Lock& wanted) const;
  IoStatus Hook(const std::string& call, const std::string& path);
  /// Whether the link at `path` is followed: the folder's writers and, in
  /// a sticky folder, the link's own (its `writers.other_owner`) decide.
  bool FollowsLink(const std::string& path) const;
  /// The path `path` names from the current directory.
  std::string FromCurrent(const std::string& path) const;
  /// The file's identity, given at its first look.
  FileIdentity IdentityOf(File& file);
  /// A lock call with its range; the hook sees only the call and the path.
  /// Locks of other handles on the same file keep conflicting ones out,
  /// as a record lock of another program does.
  IoStatus LockCall(const std::string& call, FileHandle handle, int64_t offset,
                    int64_t length, bool exclusive, bool take);
  std::string PathOf(DirectoryHandle directory, std::string_view name) const;
  std::map<FileHandle, Open> open_;
  std::map<DirectoryHandle, std::string> directories_;
  FileHandle next_handle_ = 3;
  uint64_t next_identity_ = 1;
};

}  // namespace ramparo

#endif  // RAMPARO_TESTS_SUPPORT_FAKE_PLATFORM_H_
