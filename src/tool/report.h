// The one place that draws how a run ended: the screen's end lines, the
// survey's lines, the error report, the lines on standard error and the
// JSON object. The JSON keys and result names are written here only.
#ifndef RAMPARO_TOOL_REPORT_H_
#define RAMPARO_TOOL_REPORT_H_

#include "platform/console_device.h"
#include "runtime/console.h"
#include "tool/outcome.h"

namespace ramparo {

/// Where the report goes. `console` is the run's screen model, over
/// `shown` (a device that drops everything when `json`); standard error
/// and the JSON object go to `device` itself.
struct ReportTarget {
  Console& console;
  ConsoleDevice& shown;
  ConsoleDevice& device;
  bool json = false;
};

/// Draws `outcome`, puts the console back, and gives the exit status.
int ReportOutcome(const Outcome& outcome, const ReportTarget& target);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_REPORT_H_
