#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "runtime/console_device.h"

namespace ramparo {

namespace {

/// State the signal handler needs; plain data, set before it can run.
struct EmergencyState {
  int screen_fd = -1;
  char restore[128] = {};
  volatile sig_atomic_t restore_length = 0;
  termios saved_mode{};
  volatile sig_atomic_t raw_mode = 0;
};

EmergencyState g_emergency;

void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a failed write to the console is ignored
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

/// Puts the terminal back, then lets the signal have its usual effect.
void OnTerminatingSignal(int signal_number) {
  if (g_emergency.raw_mode) tcsetattr(STDIN_FILENO, TCSANOW, &g_emergency.saved_mode);
  if (g_emergency.screen_fd >= 0 && g_emergency.restore_length > 0)
    WriteAll(g_emergency.screen_fd, g_emergency.restore,
             static_cast<std::size_t>(g_emergency.restore_length));
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

class RealConsoleDevice : public ConsoleDevice {
 public:
  RealConsoleDevice()
      : stdin_console_(isatty(STDIN_FILENO) == 1),
        stdout_console_(isatty(STDOUT_FILENO) == 1) {
    screen_fd_ = stdout_console_
                     ? STDOUT_FILENO
                     : open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    g_emergency.screen_fd = screen_fd_;
    // A closed pipe or a size limit must come back as an error, not kill.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      struct sigaction action {};
      action.sa_handler = OnTerminatingSignal;
      sigemptyset(&action.sa_mask);
      sigaction(s, &action, nullptr);
    }
  }

  ~RealConsoleDevice() override {
    g_emergency.screen_fd = -1;
    if (screen_fd_ > STDERR_FILENO) close(screen_fd_);
  }

  bool StdinIsConsole() const override { return stdin_console_; }
  bool StdoutIsConsole() const override { return stdout_console_; }

  void WriteStdout(std::string_view bytes) override {
    WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
  }

  bool HasScreen() const override { return screen_fd_ >= 0; }

  ScreenSize GetScreenSize() const override {
    winsize size{};
    if (screen_fd_ >= 0 && ioctl(screen_fd_, TIOCGWINSZ, &size) == 0 &&
        size.ws_col > 0 && size.ws_row > 0)
      return ScreenSize{size.ws_col, size.ws_row};
    return ScreenSize{80, 25};
  }

  void WriteScreen(std::string_view bytes) override {
    if (screen_fd_ >= 0) WriteAll(screen_fd_, bytes.data(), bytes.size());
  }

  void SetEmergencyRestore(std::string_view bytes) override {
    g_emergency.restore_length = 0;
    const std::size_t n = std::min(bytes.size(), sizeof g_emergency.restore);
    if (n > 0) std::memcpy(g_emergency.restore, bytes.data(), n);
    g_emergency.restore_length = static_cast<sig_atomic_t>(n);
  }

  void WaitForKey() override {
    // A key struck as the report appeared is not taken as the answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
    g_emergency.saved_mode = mode;
    termios raw = mode;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_emergency.raw_mode = 1;
    // TCSAFLUSH discards the keys typed ahead.
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) {
      char key = 0;
      while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
      }
      // The rest of a multi-byte key must not reach the shell.
      tcflush(STDIN_FILENO, TCIFLUSH);
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    g_emergency.raw_mode = 0;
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
