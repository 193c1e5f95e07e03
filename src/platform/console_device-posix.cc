#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/console_device.h"
#include "platform/emergency_restore.h"
#include "platform/process_signals.h"
#include "platform/write_all.h"

namespace ramparo {

namespace {

/// What the termination hook needs; each field is published before the
/// flag or descriptor that lets the hook use it.
struct TerminalState {
  std::atomic<int> screen_fd{-1};
  EmergencyRestore restore;
  // Plain data, so it is written only while raw_mode is false; the hook reads it only after seeing
  // true.
  termios saved_mode{};
  std::atomic<bool> raw_mode{false};
};
// A lock held by the interrupted code would deadlock the handler.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

TerminalState g_terminal;

/// The errno that stopped the write, EIO for a write that took nothing
/// and said no error, or 0 once every byte is written.
int WriteAllTo(int fd, const char* data, std::size_t length) {
  int error = 0;
  const bool whole =
      WriteAll(data, length, [fd, &error](const char* bytes, std::size_t n) {
        ssize_t written;
        do written = write(fd, bytes, n);
        while (written < 0 && errno == EINTR);
        if (written < 0) error = errno;
        return written;
      });
  return whole ? 0 : error != 0 ? error : EIO;
}

/// Runs from a signal handler: only async-signal-safe calls.
void RestoreTerminalNow() {
  if (g_terminal.raw_mode.load(std::memory_order_acquire))
    tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal.saved_mode);
  const int fd = g_terminal.screen_fd.load(std::memory_order_acquire);
  const std::string_view bytes = g_terminal.restore.Get();
  if (fd >= 0 && !bytes.empty()) WriteAllTo(fd, bytes.data(), bytes.size());
}

class RealConsoleDevice : public ConsoleDevice {
 public:
  RealConsoleDevice()
      : stdin_console_(isatty(STDIN_FILENO) == 1),
        stdout_console_(isatty(STDOUT_FILENO) == 1) {
    screen_fd_ = stdout_console_
                     ? STDOUT_FILENO
                     : open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    g_terminal.screen_fd.store(screen_fd_, std::memory_order_release);
    SetTerminationHook(RestoreTerminalNow);
  }

  ~RealConsoleDevice() override {
    SetTerminationHook(nullptr);
    // Withdrawn before the close, so the hook cannot write to a number reused for another file.
    g_terminal.screen_fd.store(-1, std::memory_order_release);
    // Skips standard output, which is not owned here, and -1 for no screen.
    if (screen_fd_ > STDERR_FILENO) close(screen_fd_);
  }

  RealConsoleDevice(const RealConsoleDevice&) = delete;
  RealConsoleDevice& operator=(const RealConsoleDevice&) = delete;

  bool StdinIsConsole() const override { return stdin_console_; }
  bool StdoutIsConsole() const override { return stdout_console_; }

  int32_t WriteStdout(std::string_view bytes) override {
    return WriteAllTo(STDOUT_FILENO, bytes.data(), bytes.size());
  }

  void WriteStderr(std::string_view bytes) override {
    WriteAllTo(STDERR_FILENO, bytes.data(), bytes.size());
  }

  bool HasScreen() const override { return screen_fd_ >= 0; }

  ScreenSize GetScreenSize() const override {
    winsize size{};
    // A terminal may report 0 by 0, which counts as unknown and gives 80 by 25.
    if (screen_fd_ >= 0 && ioctl(screen_fd_, TIOCGWINSZ, &size) == 0 &&
        size.ws_col > 0 && size.ws_row > 0)
      return ScreenSize{size.ws_col, size.ws_row};
    return ScreenSize{80, 25};
  }

  void WriteScreen(std::string_view bytes) override {
    if (screen_fd_ >= 0) WriteAllTo(screen_fd_, bytes.data(), bytes.size());
  }

  void SetEmergencyRestore(std::string_view bytes) override {
    g_terminal.restore.Set(bytes);
  }

  void WaitForKey() override {
    // A key struck as the report appeared is not taken as the answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
    g_terminal.saved_mode = mode;
    termios raw = mode;
    // Without ICANON a key arrives without Enter; without ISIG, Ctrl-C is read as a key and raises
    // no signal.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    // read blocks until one byte is there, with no time limit.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Set before the mode changes: a signal in between merely restores the mode already in force.
    // Set afterwards, it could leave the terminal raw.
    g_terminal.raw_mode.store(true, std::memory_order_release);
    // TCSAFLUSH discards the keys typed ahead.
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) {
      char key = 0;
      while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
      }
      // The rest of a multi-byte key must not reach the shell.
      tcflush(STDIN_FILENO, TCIFLUSH);
    }
    // The flag falls only after the mode is back, for the same reason.
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    g_terminal.raw_mode.store(false, std::memory_order_release);
  }

 private:
  bool stdin_console_;
  bool stdout_console_;
  int screen_fd_ = -1;
};

}  // namespace

std::unique_ptr<ConsoleDevice> MakeRealConsoleDevice() {
  return std::make_unique<RealConsoleDevice>();
}

}  // namespace ramparo
