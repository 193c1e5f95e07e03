// The process's standard streams, the terminal behind them and its keyboard.
#ifndef RAMPARO_PLATFORM_CONSOLE_DEVICE_H_
#define RAMPARO_PLATFORM_CONSOLE_DEVICE_H_

#include <cstdint>
#include <memory>
#include <string_view>

namespace ramparo {

struct ScreenSize {
  int columns;
  int rows;
};

/// The OS side of the console; the run's console logic lives in Console.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  /// Redirection tests, settled once when the device is made.
  virtual bool StdinIsConsole() const = 0;
  virtual bool StdoutIsConsole() const = 0;

  /// Plain bytes to standard output: the OS error that stopped them, or 0
  /// once every byte is written. The screen's output goes on regardless;
  /// the JSON's loss is told.
  virtual int32_t WriteStdout(std::string_view bytes) = 0;
  /// Plain bytes to standard error, for messages beside the run's output.
  virtual void WriteStderr(std::string_view bytes) = 0;

  /// Whether a terminal can be driven: standard output itself, or else the
  /// controlling terminal. Without one, screen operations are dropped.
  virtual bool HasScreen() const = 0;
  /// Whether the terminal understands VT/ANSI control sequences; one that
  /// does not gets plain text only.
  virtual bool ScreenTakesControlSequences() const { return true; }
  /// The terminal's size; 80 x 25 when it cannot be learnt.
  virtual ScreenSize GetScreenSize() const = 0;
  /// Control sequences and text for the terminal.
  virtual void WriteScreen(std::string_view bytes) = 0;
  /// Bytes that put the terminal back when a signal ends the process;
  /// kept by the device and written by its termination hook.
  virtual void SetEmergencyRestore(std::string_view bytes) = 0;

  /// A brief pause, type-ahead discarded, then one key read with no echo;
  /// the terminal mode is put back on every path, signals included.
  virtual void WaitForKey() = 0;
};

/// The real device of this OS. It puts the terminal back when a signal
/// ends the process, through the hook of ProcessSignals.
std::unique_ptr<ConsoleDevice> MakeRealConsoleDevice();

}  // namespace ramparo

#endif  // RAMPARO_PLATFORM_CONSOLE_DEVICE_H_
