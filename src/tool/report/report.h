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

#include "platform/clock.h"
#include "platform/console_device.h"
#include "runtime/console.h"
#include "tool/record/lock_wait.h"
#include "tool/report/outcome.h"

namespace ramparo {

/// Where the report goes. `console` is the run's screen model, over
/// `shown` (a device that drops everything when `json`); standard error
/// and the JSON object go to `device` itself.
struct ReportTarget {
  Console& console;
  ConsoleDevice& shown;
  ConsoleDevice& device;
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
