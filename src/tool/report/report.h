// report/: how a run ended, told: the outcomes, the screen's words, the
// JSON, the failures' phrases and numbers, and names printed safely.
//
// The one place that draws how a run ended: the screen's end lines, the
// survey's lines, the error report, the lines on standard error and the
// JSON object. The keys it shares with the journal's lines are the
// journal format's.
#ifndef RAMPARO_TOOL_REPORT_REPORT_H_
#define RAMPARO_TOOL_REPORT_REPORT_H_

#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/clock.h"
#include "platform/console_device.h"
#include "runtime/console.h"
#include "tool/record/lock_wait.h"
#include "tool/report/outcome.h"

namespace ramparo {

/// The run's device, with the first OS error that stopped a write to
/// standard output kept: output lost to a full disk or a closed pipe is
/// told on standard error once the report is written.
class WatchedStdout final : public ConsoleDevice {
 public:
  explicit WatchedStdout(ConsoleDevice& device) : device_(device) {}
  /// The first write's error, or 0 while every byte went out.
  int32_t first_error() const { return first_error_; }

  bool StdinIsConsole() const override { return device_.StdinIsConsole(); }
  bool StdoutIsConsole() const override { return device_.StdoutIsConsole(); }
  int32_t WriteStdout(std::string_view bytes) override {
    const int32_t error = device_.WriteStdout(bytes);
    if (first_error_ == 0) first_error_ = error;
    return error;
  }
  void WriteStderr(std::string_view bytes) override {
    device_.WriteStderr(bytes);
  }
  bool HasScreen() const override { return device_.HasScreen(); }
  bool ScreenTakesControlSequences() const override {
    return device_.ScreenTakesControlSequences();
  }
  ScreenSize GetScreenSize() const override { return device_.GetScreenSize(); }
  void WriteScreen(std::string_view bytes) override {
    device_.WriteScreen(bytes);
  }
  void SetEmergencyRestore(std::string_view bytes) override {
    device_.SetEmergencyRestore(bytes);
  }
  void WaitForKey() override { device_.WaitForKey(); }

 private:
  ConsoleDevice& device_;
  int32_t first_error_ = 0;
};

/// Where the report goes. `console` is the run's screen model, over
/// `shown` (a device that drops everything when `json`); standard error
/// and the JSON object go to `device` itself.
struct ReportTarget {
  Console& console;
  ConsoleDevice& shown;
  WatchedStdout& device;
  bool json = false;
  /// How long the run waited for a record locked elsewhere.
  std::chrono::milliseconds wait{0};
};

/// Draws `outcome`, puts the console back, and gives the exit status.
int ReportOutcome(const Outcome& outcome, const ReportTarget& target);

/// Tells on standard error that the run waits, up to `wait`, for a
/// record or the journal, which another program holds.
void AnnounceWait(ConsoleDevice& device, const LockSubject& subject,
                  std::chrono::milliseconds wait);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_REPORT_REPORT_H_
