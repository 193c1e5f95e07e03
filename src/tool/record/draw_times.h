// The times of day a run's draws are seeded from: the one read before the
// sector draws and the one read before the count, as a run tells them and
// as --clock names them ("13:45:27.68", "13:45:27.68,13:45:27.69").
#ifndef RAMPARO_TOOL_RECORD_DRAW_TIMES_H_
#define RAMPARO_TOOL_RECORD_DRAW_TIMES_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace ramparo {

struct DrawTimes {
  /// The reading before the sector draws.
  LocalTime sectors{};
  /// The reading before the count, once made; named by --clock, the same
  /// as `sectors` when left out.
  std::optional<LocalTime> count;
};

/// Whether two readings are the same to the hundredth.
bool SameTime(const LocalTime& a, const LocalTime& b);

/// "13:45:27.68".
std::string TimeText(const LocalTime& time);

/// The count's reading when it differs from the first one: what a run
/// tells as its "count_clock".
std::optional<LocalTime> DifferingCountTime(const DrawTimes& times);

/// The value that --clock takes to draw again what `times` drew:
/// "13:45:27.68", or "13:45:27.68,13:45:27.69" where the readings differ.
std::string ClockValue(const DrawTimes& times);

/// A --clock value: HH:MM:SS.cc from 00:00:00.00 to 23:59:59.99, or two of
/// them joined by a comma; nothing for any other text.
std::optional<DrawTimes> ParseClockValue(std::string_view text);

/// The clock a run with --clock reads: its first reading of the time of
/// day is the named one before the sector draws, and every later one the
/// named one before the count. The date and time of the journal's lines
/// stay those of `real`.
class NamedClock final : public Clock {
 public:
  NamedClock(const DrawTimes& named, Clock& real)
      : named_(named), real_(real) {}
  LocalTime Now() override;
  UtcTime NowUtc() override { return real_.NowUtc(); }

 private:
  DrawTimes named_;
  Clock& real_;
  bool read_ = false;
};

}  // namespace ramparo

#endif  // RAMPARO_TOOL_RECORD_DRAW_TIMES_H_
