// The Windows console: standard handles, the console screen buffer driven
// with virtual-terminal sequences, and the console input buffer.
#include "runtime/console_device.h"

#include "runtime/windows_api.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// Older SDKs do not know the virtual-terminal mode of Windows 10.
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace ramparo {

namespace {

/// What the control handler needs to put the console back. The handler
/// runs on a thread of its own, so the fields it reads are atomic.
struct EmergencyState {
  std::atomic<HANDLE> screen{INVALID_HANDLE_VALUE};
  char restore[128] = {};
  std::atomic<DWORD> restore_length{0};
  /// The screen's mode as found; put back while `screen_mode_set`.
  DWORD screen_mode = 0;
  std::atomic<bool> screen_mode_set{false};
  /// The input's mode before the key wait; put back while `input_mode_set`.
  HANDLE input = INVALID_HANDLE_VALUE;
  DWORD input_mode = 0;
  std::atomic<bool> input_mode_set{false};
};

EmergencyState g_emergency;

/// One console write stays well below what old consoles accept at once.
constexpr DWORD kWriteChunk = 8192;

void WriteAll(HANDLE handle, const char* data, std::size_t length) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (length > 0) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(length, kWriteChunk));
    DWORD written = 0;
    // A failed write to the console or to redirected output is ignored.
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0)
      return;
    data += written;
    length -= written;
  }
}

/// Puts the console back when it is closed or Ctrl-C / Ctrl-Break ends the
/// process, then lets the default handler end it.
BOOL WINAPI OnConsoleControl(DWORD /*event*/) {
  if (g_emergency.input_mode_set.exchange(false))
    SetConsoleMode(g_emergency.input, g_emergency.input_mode);
  const HANDLE screen = g_emergency.screen.load();
  if (screen != INVALID_HANDLE_VALUE) {
    WriteAll(screen, g_emergency.restore, g_emergency.restore_length.load());
    if (g_emergency.screen_mode_set.exchange(false))
      SetConsoleMode(screen, g_emergency.screen_mode);
  }
  return FALSE;
}

/// A console handle, as opposed to a file, a pipe or a device such as NUL.
bool IsConsole(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  if (GetFileType(handle) != FILE_TYPE_CHAR) return false;
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

/// Keys that make no keystroke of their own when pressed alone.
bool IsModifierKey(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

class RealConsoleDevice : public ConsoleDevice {
 public:
  RealConsoleDevice()
      : stdin_(GetStdHandle(STD_INPUT_HANDLE)),
        stdout_(GetStdHandle(STD_OUTPUT_HANDLE)),
        stdin_console_(IsConsole(stdin_)),
        stdout_console_(IsConsole(stdout_)) {
    HANDLE screen = stdout_;
    if (!stdout_console_) {
      // Output redirected: the screen is still the process's console.
      screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
      owns_screen_ = screen != INVALID_HANDLE_VALUE;
    }
    // The renderer speaks VT; a console that cannot take it (before
    // Windows 10) gets plain text.
    DWORD mode = 0;
    if (screen != INVALID_HANDLE_VALUE && GetConsoleMode(screen, &mode)) {
      screen_ = screen;
      takes_control_sequences_ =
          SetConsoleMode(screen, mode | ENABLE_PROCESSED_OUTPUT |
                                     ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
      if (takes_control_sequences_) {
        g_emergency.screen_mode = mode;
        g_emergency.screen_mode_set = true;
        g_emergency.screen = screen_;
      }
    } else if (owns_screen_) {
      CloseHandle(screen);
      owns_screen_ = false;
    }
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  }

  ~RealConsoleDevice() override {
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    g_emergency.screen = INVALID_HANDLE_VALUE;
    g_emergency.restore_length = 0;
    if (screen_ == INVALID_HANDLE_VALUE) return;
    if (g_emergency.screen_mode_set.exchange(false))
      SetConsoleMode(screen_, g_emergency.screen_mode);
    if (owns_screen_) CloseHandle(screen_);
  }

  RealConsoleDevice(const RealConsoleDevice&) = delete;
  RealConsoleDevice& operator=(const RealConsoleDevice&) = delete;

  bool StdinIsConsole() const override { return stdin_console_; }
  bool StdoutIsConsole() const override { return stdout_console_; }

  /// Straight to the handle: no C run-time text mode turns \n into \r\n.
  void WriteStdout(std::string_view bytes) override {
    WriteAll(stdout_, bytes.data(), bytes.size());
  }

  bool HasScreen() const override { return screen_ != INVALID_HANDLE_VALUE; }
  bool ScreenTakesControlSequences() const override {
    return takes_control_sequences_;
  }

  /// The visible window, not the scroll-back buffer behind it.
  ScreenSize GetScreenSize() const override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen_ != INVALID_HANDLE_VALUE &&
        GetConsoleScreenBufferInfo(screen_, &info)) {
      const int columns = info.srWindow.Right - info.srWindow.Left + 1;
      const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
      if (columns > 0 && rows > 0) return ScreenSize{columns, rows};
    }
    return ScreenSize{80, 25};
  }

  void WriteScreen(std::string_view bytes) override {
    if (screen_ != INVALID_HANDLE_VALUE)
      WriteAll(screen_, bytes.data(), bytes.size());
  }

  void SetEmergencyRestore(std::string_view bytes) override {
    g_emergency.restore_length = 0;
    const std::size_t n = std::min(bytes.size(), sizeof g_emergency.restore);
    std::memcpy(g_emergency.restore, bytes.data(), n);
    g_emergency.restore_length = static_cast<DWORD>(n);
  }

  void WaitForKey() override {
    // A key struck as the report appeared is not taken as the answer.
    Sleep(250);
    DWORD mode = 0;
    if (!stdin_console_ || !GetConsoleMode(stdin_, &mode)) return;
    g_emergency.input = stdin_;
    g_emergency.input_mode = mode;
    g_emergency.input_mode_set = true;
    // No echo, no line editing, and Ctrl-C is a key like any other.
    const DWORD raw =
        mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                   ENABLE_PROCESSED_INPUT);
    if (SetConsoleMode(stdin_, raw)) {
      FlushConsoleInputBuffer(stdin_);
      for (;;) {
        INPUT_RECORD record{};
        DWORD read = 0;
        if (!ReadConsoleInputW(stdin_, &record, 1, &read)) break;
        if (read == 1 && record.EventType == KEY_EVENT &&
            record.Event.KeyEvent.bKeyDown &&
            !IsModifierKey(record.Event.KeyEvent.wVirtualKeyCode))
          break;
      }
      // The rest of the key (its release, a composed sequence) must not
      // reach the shell.
      FlushConsoleInputBuffer(stdin_);
    }
    if (g_emergency.input_mode_set.exchange(false))
      SetConsoleMode(stdin_, mode);
  }

 private:
  HANDLE stdin_;
  HANDLE stdout_;
  bool stdin_console_;
  bool stdout_console_;
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  bool owns_screen_ = false;
  bool takes_control_sequences_ = false;
};

}  // namespace

std::unique_ptr<ConsoleDevice> MakeRealConsoleDevice() {
  return std::make_unique<RealConsoleDevice>();
}

}  // namespace ramparo
