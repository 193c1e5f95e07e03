// The Windows console device: redirection tests on the standard handles,
// untranslated bytes on redirected output, the console's modes while the
// device lives, and the key wait. The tests that need a console skip
// without one; tools/run_windows_tests.sh gives Wine one on a terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/console_device.h"
#include "platform/process_signals.h"
#include "windows/scratch_directory.h"
#include "windows/unique_handle.h"
#include "windows/whole_file.h"

namespace ramparo {
namespace {

using win32_test::ReadWholeFile;
using win32_test::ScratchDirectory;
using win32_test::UniqueHandle;

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     0, nullptr);
}

/// Replaces a standard handle for the life of the scope.
class StdHandleScope {
 public:
  StdHandleScope(DWORD which, HANDLE handle)
      : which_(which), previous_(GetStdHandle(which)) {
    SetStdHandle(which, handle);
  }
  ~StdHandleScope() { SetStdHandle(which_, previous_); }
  StdHandleScope(const StdHandleScope&) = delete;
  StdHandleScope& operator=(const StdHandleScope&) = delete;

 private:
  DWORD which_;
  HANDLE previous_;
};

class Win32ConsoleDeviceTest : public ::testing::Test {
 protected:
  HANDLE NewFile(const wchar_t* name) {
    files_.emplace_back(std::make_unique<UniqueHandle>(
        CreateFileW(dir_.Join(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr)));
    return files_.back()->get();
  }
  /// The process's console, or an invalid handle when it has none.
  HANDLE Console(const wchar_t* name) {
    files_.emplace_back(std::make_unique<UniqueHandle>(OpenConsole(name)));
    return files_.back()->get();
  }
  bool HaveConsole() {
    DWORD mode = 0;
    return GetConsoleMode(Console(L"CONOUT$"), &mode) &&
           GetConsoleMode(Console(L"CONIN$"), &mode);
  }
  /// Takes VT processing off `screen` and returns the mode set; the mode
  /// found is kept in `*original` for the test to put back.
  DWORD SetModeWithoutVt(HANDLE screen, DWORD* original) {
    EXPECT_TRUE(GetConsoleMode(screen, original));
    const DWORD plain =
        *original & ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    EXPECT_TRUE(SetConsoleMode(screen, plain));
    return plain;
  }

  ScratchDirectory dir_;
  std::vector<std::unique_ptr<UniqueHandle>> files_;
};

TEST_F(Win32ConsoleDeviceTest, RedirectionIsToldFromTheHandles) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  UniqueHandle pipe_in(read_end);
  UniqueHandle pipe_out(write_end);
  files_.emplace_back(std::make_unique<UniqueHandle>(CreateFileW(
      L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, 0, nullptr)));
  const HANDLE nul = files_.back()->get();
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);

  struct Case {
    const char* name;
    HANDLE in;
    HANDLE out;
    bool in_console;
    bool out_console;
  };
  std::vector<Case> cases = {
      {"Files", NewFile(L"in.txt"), NewFile(L"out.txt"), false, false},
      {"Pipes", read_end, write_end, false, false},
      {"NulDevice", nul, nul, false, false},
      {"NoHandles", nullptr, INVALID_HANDLE_VALUE, false, false},
  };
  if (HaveConsole()) {
    cases.push_back(
        {"Console", Console(L"CONIN$"), Console(L"CONOUT$"), true, true});
    cases.push_back({"OnlyOutputRedirected", Console(L"CONIN$"),
                     NewFile(L"o.txt"), true, false});
    cases.push_back({"OnlyInputRedirected", NewFile(L"i.txt"),
                     Console(L"CONOUT$"), false, true});
    // Output sent to the keyboard side is still the console.
    cases.push_back(
        {"Swapped", Console(L"CONOUT$"), Console(L"CONIN$"), true, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StdHandleScope in(STD_INPUT_HANDLE, c.in);
    StdHandleScope out(STD_OUTPUT_HANDLE, c.out);
    const auto device = MakeRealConsoleDevice();
    EXPECT_EQ(device->StdinIsConsole(), c.in_console);
    EXPECT_EQ(device->StdoutIsConsole(), c.out_console);
  }
}

TEST_F(Win32ConsoleDeviceTest, RedirectedOutputGetsTheBytesUntranslated) {
  HANDLE out = NewFile(L"out.txt");
  std::string bytes = "line\nbreak\r\nend\x1a\xff";
  // Longer than one write to the console may be.
  for (int i = 0; bytes.size() < 20000; ++i)
    bytes += static_cast<char>('a' + i % 26);
  {
    StdHandleScope scope(STD_OUTPUT_HANDLE, out);
    const auto device = MakeRealConsoleDevice();
    device->WriteStdout(bytes.substr(0, 10));
    device->WriteStdout(bytes.substr(10));
    // The screen, when there is one, is not standard output.
    device->WriteScreen("screen only");
  }
  const std::vector<uint8_t> data = ReadWholeFile(dir_.Join(L"out.txt"));
  EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
}

TEST_F(Win32ConsoleDeviceTest, StandardOutputThatTakesNothingGivesItsError) {
  HANDLE written = NewFile(L"out.txt");
  // Opened again for reading only: every write to it is refused.
  UniqueHandle read_only(CreateFileW(
      dir_.Join(L"out.txt").c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(read_only.get(), INVALID_HANDLE_VALUE);
  {
    StdHandleScope scope(STD_OUTPUT_HANDLE, written);
    EXPECT_EQ(MakeRealConsoleDevice()->WriteStdout("whole"), 0);
  }
  {
    StdHandleScope scope(STD_OUTPUT_HANDLE, read_only.get());
    EXPECT_EQ(MakeRealConsoleDevice()->WriteStdout("lost"),
              static_cast<int32_t>(ERROR_ACCESS_DENIED));
  }
  {
    StdHandleScope scope(STD_OUTPUT_HANDLE, INVALID_HANDLE_VALUE);
    EXPECT_EQ(MakeRealConsoleDevice()->WriteStdout("lost"),
              static_cast<int32_t>(ERROR_INVALID_HANDLE));
  }
  const std::vector<uint8_t> data = ReadWholeFile(dir_.Join(L"out.txt"));
  EXPECT_EQ(std::string(data.begin(), data.end()), "whole");
}

TEST_F(Win32ConsoleDeviceTest, WithoutAConsoleThereIsNoScreen) {
  // A child without a console: a detached process of this test program.
  EXPECT_EXIT(
      {
        FreeConsole();
        SetStdHandle(STD_OUTPUT_HANDLE, NewFile(L"child.txt"));
        const auto device = MakeRealConsoleDevice();
        const ScreenSize size = device->GetScreenSize();
        device->WriteScreen("dropped");
        std::exit(!device->HasScreen() && size.columns == 80 && size.rows == 25
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Win32ConsoleDeviceTest, ConsoleIsInVirtualTerminalModeWhileInUse) {
  if (!HaveConsole()) GTEST_SKIP() << "no console attached";
  HANDLE screen = Console(L"CONOUT$");
  DWORD original = 0;
  const DWORD plain = SetModeWithoutVt(screen, &original);
  if (HasFailure()) return;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &info));

  // Output redirected: the screen is the console all the same.
  StdHandleScope scope(STD_OUTPUT_HANDLE, NewFile(L"out.txt"));
  {
    const auto device = MakeRealConsoleDevice();
    ASSERT_TRUE(device->HasScreen());
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(screen, &mode));
    EXPECT_EQ(mode, plain | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                        ENABLE_PROCESSED_OUTPUT);
    const ScreenSize size = device->GetScreenSize();
    EXPECT_EQ(size.columns, info.srWindow.Right - info.srWindow.Left + 1);
    EXPECT_EQ(size.rows, info.srWindow.Bottom - info.srWindow.Top + 1);
    device->WriteScreen("\x1b[0m");
  }
  DWORD after = 0;
  ASSERT_TRUE(GetConsoleMode(screen, &after));
  EXPECT_EQ(after, plain);
  SetConsoleMode(screen, original);
  EXPECT_TRUE(ReadWholeFile(dir_.Join(L"out.txt")).empty());
}

TEST_F(Win32ConsoleDeviceTest, CtrlCPutsTheConsoleBack) {
  if (!HaveConsole()) GTEST_SKIP() << "no console attached";
  HANDLE screen = Console(L"CONOUT$");
  DWORD original = 0;
  const DWORD plain = SetModeWithoutVt(screen, &original);
  if (HasFailure()) return;
  // Ctrl-C reaches every process of the console: this one lets it pass,
  // the child that takes it is ended by it.
  SetConsoleCtrlHandler(nullptr, TRUE);
  EXPECT_EXIT(
      {
        SetConsoleCtrlHandler(nullptr, FALSE);
        // As in main: the control handler first, then the device.
        const ProcessSignals signals;
        const auto device = MakeRealConsoleDevice();
        device->SetEmergencyRestore("\x1b[0m");
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Sleep(10000);  // Ctrl-C ends the process long before
        std::exit(1);
      },
      // Windows ends it with STATUS_CONTROL_C_EXIT, Wine with 0.
      [](int status) { return status != 1; }, "");
  SetConsoleCtrlHandler(nullptr, FALSE);
  DWORD after = 0;
  ASSERT_TRUE(GetConsoleMode(screen, &after));
  EXPECT_EQ(after, plain);
  SetConsoleMode(screen, original);
}

INPUT_RECORD KeyEvent(WORD key, wchar_t character, bool down) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = key;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  return record;
}

TEST_F(Win32ConsoleDeviceTest, KeyWaitDiscardsTypeAheadAndTakesOneKey) {
  if (!HaveConsole()) GTEST_SKIP() << "no console attached";
  HANDLE input = Console(L"CONIN$");
  StdHandleScope scope(STD_INPUT_HANDLE, input);
  DWORD original = 0;
  ASSERT_TRUE(GetConsoleMode(input, &original));
  const DWORD cooked =
      original | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
  ASSERT_TRUE(SetConsoleMode(input, cooked));
  const INPUT_RECORD type_ahead[] = {KeyEvent('A', L'a', true),
                                     KeyEvent('A', L'a', false)};
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputW(input, type_ahead, 2, &written));

  std::atomic<bool> done{false};
  DWORD mode_while_waiting = 0;
  bool type_ahead_gone = false;
  std::thread typist([&] {
    // Once the type-ahead is gone the wait is under way; then a lone
    // modifier, which is no key, and a key.
    for (int i = 0; i < 10000 && !done; ++i) {
      DWORD pending = 1;
      GetNumberOfConsoleInputEvents(input, &pending);
      if (pending == 0) {
        type_ahead_gone = true;
        break;
      }
      Sleep(1);
    }
    GetConsoleMode(input, &mode_while_waiting);
    const INPUT_RECORD keys[] = {
        KeyEvent(VK_SHIFT, 0, true), KeyEvent('K', L'k', true),
        KeyEvent('K', L'k', false), KeyEvent(VK_SHIFT, 0, false),
        KeyEvent('Z', L'z', true)};
    DWORD n = 0;
    WriteConsoleInputW(input, keys, 5, &n);
  });
  {
    const auto device = MakeRealConsoleDevice();
    ASSERT_TRUE(device->StdinIsConsole());
    device->WaitForKey();
  }
  done = true;
  typist.join();

  EXPECT_TRUE(type_ahead_gone);
  EXPECT_EQ(mode_while_waiting & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                  ENABLE_PROCESSED_INPUT),
            0u);
  DWORD after = 0;
  ASSERT_TRUE(GetConsoleMode(input, &after));
  EXPECT_EQ(after, cooked);
  // The key's release and what followed it went with it.
  DWORD pending = 1;
  ASSERT_TRUE(GetNumberOfConsoleInputEvents(input, &pending));
  EXPECT_EQ(pending, 0u);
  SetConsoleMode(input, original);
}

}  // namespace
}  // namespace ramparo
