// Test doubles of the platform: a console that records, a clock that is
// set, and a file system in memory whose faults are chosen by the test.
#ifndef RAMPARO_TESTS_SUPPORT_FAKE_PLATFORM_H_
#define RAMPARO_TESTS_SUPPORT_FAKE_PLATFORM_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "runtime/console_device.h"
#include "runtime/file_system.h"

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

  bool StdinIsConsole() const override { return stdin_console; }
  bool StdoutIsConsole() const override { return stdout_console; }
  void WriteStdout(std::string_view bytes) override;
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
  int reads = 0;
  LocalTime Now() override {
    ++reads;
    return now;
  }
};

/// Files by full path under the directory "/game"; faults are injected per
/// call through `fault_hook`, which sees the call's name and path.
class FakeFileSystem : public FileSystem {
 public:
  struct File {
    std::vector<uint8_t> data;
    bool directory = false;
  };
  std::map<std::string, File> files;
  std::string current_directory = "/game";
  bool current_directory_gone = false;
  /// Returns a fault to inject for ("open", "read", "write", ...) or kNone.
  std::function<IoFault(const std::string& call, const std::string& path)>
      fault_hook;
  /// A write accepts at most this many bytes (a medium that fills up).
  std::optional<std::size_t> write_limit;
  bool reserve_supported = true;
  std::vector<std::string> calls;  ///< "open RW /game/twdata.dat", ...
  int open_handles = 0;

  IoFault GetCurrentDirectory(std::string* directory) override;
  std::string JoinPath(const std::string& directory,
                       std::string_view name) override;
  IoFault FindNameIgnoringCase(const std::string& directory,
                               std::string_view name,
                               std::string* found) override;
  IoFault OpenFile(const std::string& path, FileAccess access,
                   FileHandle* handle) override;
  IoFault CreateEmptyFile(const std::string& path) override;
  IoFault CloseFile(FileHandle handle) override;
  IoFault ReadAt(FileHandle handle, int64_t offset, void* buffer,
                 std::size_t count, std::size_t* done) override;
  IoFault WriteAt(FileHandle handle, int64_t offset, const void* buffer,
                  std::size_t count, std::size_t* done) override;
  IoFault GetFileSize(FileHandle handle, int64_t* size) override;
  IoFault ReserveRange(FileHandle handle, int64_t offset,
                       int64_t length) override;
  IoFault TruncateFile(FileHandle handle, int64_t size) override;
  IoFault SyncFile(FileHandle handle) override;
  IoFault TryLockRange(FileHandle handle, int64_t offset, int64_t length,
                       bool exclusive) override;

  std::vector<uint8_t>& Data(const std::string& name = "twdata.dat") {
    return files[current_directory + "/" + name].data;
  }

 private:
  struct Open {
    std::string path;
    FileAccess access;
  };
  IoFault Hook(const std::string& call, const std::string& path);
  std::map<FileHandle, Open> open_;
  FileHandle next_handle_ = 3;
};

}  // namespace ramparo

#endif  // RAMPARO_TESTS_SUPPORT_FAKE_PLATFORM_H_
