/*
 * Ends a failed run: reports the error, may wait for a key, restores the console and derives the
 * exit status.
 */
#include "runtime/program_end.h"

namespace ramparo {

int ExitStatusFor(uint16_t error_number) {
  const int code = error_number & 0xFF;
  // Zero would signal success, so 0x9800, whose low byte is 0, gives 255.
  return code == 0 ? 255 : code;
}

int EndRunAfterFailure(Console& console, ConsoleDevice& device,
                       const RunTimeError& error,
                       const std::function<void()>& after_report) {
  // What was printed before the failure stays on the screen.
  console.Flush();
  const uint16_t number = error.error_number();
  device.WriteStdout(FormatErrorReport(number, error.site()));
  if (after_report) after_report();
  // With either stream redirected, there may be nobody to press a key.
  if (number < 0x9800 && device.StdinIsConsole() && device.StdoutIsConsole()) {
    device.WriteStdout("\r\nHit any key to return to system");
    device.WaitForKey();
    device.WriteStdout("\r\n");
  }
  console.Restore();
  return ExitStatusFor(number);
}

}  // namespace ramparo
