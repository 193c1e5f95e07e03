// The one place that draws how a run ended: the screen's end lines, the
// survey's lines, the error report, the lines on standard error and the
// JSON object. The JSON keys and result names are written here only.
#ifndef RAMPARO_TOOL_REPORT_H_
#define RAMPARO_TOOL_REPORT_H_

#include <chrono>

#include "platform/clock.h"
#include "platform/console_device.h"
#include "runtime/console.h"
#include "tool/outcome.h"

namespace ramparo {

/// The keys and result names that a journal line shares with --json, for
/// the journal's reader.
namespace json_keys {
inline constexpr char kResult[] = "result";
inline constexpr char kDone[] = "done";
inline constexpr char kUndone[] = "undone";
inline constexpr char kTime[] = "time";
inline constexpr char kFile[] = "file";
inline constexpr char kSector[] = "sector";
inline constexpr char kPort[] = "port";
inline constexpr char kBefore[] = "before";
inline constexpr char kAfter[] = "after";
inline constexpr char kFighters[] = "fighters";
inline constexpr char kOwner[] = "owner";
inline constexpr char kMode[] = "mode";
inline constexpr char kUndoes[] = "undoes";
}  // namespace json_keys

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

/// The journal's line for the change `outcome` made to `file` at `time`:
/// the keys of --json's object, and the time, the file and the fields as
/// written.
std::string JournalLine(const Outcome& outcome, const UtcTime& time,
                        const std::string& file);

/// Tells on standard error that the run waits, up to `wait`, for sector
/// `sector`'s record, which another program holds.
void AnnounceWait(ConsoleDevice& device, int sector,
                  std::chrono::milliseconds wait);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_REPORT_H_
