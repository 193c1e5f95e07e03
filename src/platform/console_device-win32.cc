// The Windows console: standard handles, the console screen buffer driven
// with virtual-terminal sequences, and the console input buffer.
#include "platform/console_device.h"

#include "platform/windows_api.h"

#include <algorithm>

#include "platform/emergency_restore.h"
#include "platform/process_signals.h"
#include "platform/write_all.h"

// Older SDKs do not know the virtual-terminal mode of Windows 10.
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace ramparo {

namespace {

/// What the termination hook needs to put the console back. The hook runs
/// on the control thread, so it takes `lock` while it uses the handles, and
/// the device takes it before it lets a handle go.
struct ConsoleState {
  SRWLOCK lock = SRWLOCK_INIT;
  HANDLE screen = INVALID_HANDLE_VALUE;
  EmergencyRestore restore;
  /// The screen's mode as found; put back while `screen_mode_set`.
  DWORD screen_mode = 0;
  bool screen_mode_set = false;
  /// The input's mode before the key wait; put back while `input_mode_set`.
  HANDLE input = INVALID_HANDLE_VALUE;
  DWORD input_mode = 0;
  bool input_mode_set = false;
};

ConsoleState g_console;

/// Holds `g_console.lock` for a scope.
class ConsoleLock {
 public:
  ConsoleLock() { AcquireSRWLockExclusive(&g_console.lock); }
  ~ConsoleLock() { ReleaseSRWLockExclusive(&g_console.lock); }
  ConsoleLock(const ConsoleLock&) = delete;
  ConsoleLock& operator=(const ConsoleLock&) = delete;
};

/// One console write stays well below what old consoles accept at once.
constexpr DWORD kWriteChunk = 8192;

/// The error that stopped the write (ERROR_INVALID_HANDLE where there is
/// no such stream, ERROR_WRITE_FAULT for a write that took nothing and
/// said no error), or 0 once every byte is written.
DWORD WriteAllTo(HANDLE handle, const char* data, std::size_t length) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    return ERROR_INVALID_HANDLE;
  DWORD error = 0;
  const bool whole = WriteAll(
      data, length, [handle, &error](const char* bytes, std::size_t n) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(n, kWriteChunk));
        DWORD written = 0;
        if (!WriteFile(handle, bytes, chunk, &written, nullptr)) {
          error = GetLastError();
          return DWORD{0};
        }
        return written;
      });
  return whole ? 0 : error != 0 ? error : ERROR_WRITE_FAULT;
}

/// Puts the console back when it is closed or Ctrl-C / Ctrl-Break ends the
/// process; the default handler then ends it.
void RestoreConsoleNow() {
  ConsoleLock hold;
  if (g_console.input_mode_set) {
    SetConsoleMode(g_console.input, g_console.input_mode);
    g_console.input_mode_set = false;
  }
  if (g_console.screen == INVALID_HANDLE_VALUE) return;
  const std::string_view bytes = g_console.restore.Get();
  WriteAllTo(g_console.screen, bytes.data(), bytes.size());
  if (g_console.screen_mode_set) {
    SetConsoleMode(g_console.screen, g_console.screen_mode);
    g_console.screen_mode_set = false;
  }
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
        ConsoleLock hold;
        g_console.screen_mode = mode;
        g_console.screen_mode_set = true;
        g_console.screen = screen_;
      }
    } else if (owns_screen_) {
      CloseHandle(screen);
      owns_screen_ = false;
    }
    SetTerminationHook(RestoreConsoleNow);
  }

  ~RealConsoleDevice() override {
    SetTerminationHook(nullptr);
    {
      // The hook may be running on the control thread: the handle is let
      // go only once it is done with it.
      ConsoleLock hold;
      g_console.screen = INVALID_HANDLE_VALUE;
      g_console.restore.Set({});
      if (g_console.screen_mode_set && screen_ != INVALID_HANDLE_VALUE)
        SetConsoleMode(screen_, g_console.screen_mode);
      g_console.screen_mode_set = false;
    }
    if (owns_screen_) CloseHandle(screen_);
  }

  RealConsoleDevice(const RealConsoleDevice&) = delete;
  RealConsoleDevice& operator=(const RealConsoleDevice&) = delete;

  bool StdinIsConsole() const override { return stdin_console_; }
  bool StdoutIsConsole() const override { return stdout_console_; }

  /// Straight to the handle: no C run-time text mode turns \n into \r\n.
  int32_t WriteStdout(std::string_view bytes) override {
    return static_cast<int32_t>(
        WriteAllTo(stdout_, bytes.data(), bytes.size()));
  }

  void WriteStderr(std::string_view bytes) override {
    WriteAllTo(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), bytes.size());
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
      WriteAllTo(screen_, bytes.data(), bytes.size());
  }

  void SetEmergencyRestore(std::string_view bytes) override {
    ConsoleLock hold;
    g_console.restore.Set(bytes);
  }

  void WaitForKey() override {
    // A key struck as the report appeared is not taken as the answer.
    Sleep(250);
    DWORD mode = 0;
    if (!stdin_console_ || !GetConsoleMode(stdin_, &mode)) return;
    {
      ConsoleLock hold;
      g_console.input = stdin_;
      g_console.input_mode = mode;
      g_console.input_mode_set = true;
    }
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
    ConsoleLock hold;
    if (g_console.input_mode_set) SetConsoleMode(stdin_, mode);
    g_console.input_mode_set = false;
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
