// The local time of day, and the date and time in UTC.
#ifndef RAMPARO_PLATFORM_CLOCK_H_
#define RAMPARO_PLATFORM_CLOCK_H_

#include <memory>

namespace ramparo {

struct LocalTime {
  int hour;       ///< 0 to 23
  int minute;     ///< 0 to 59
  int second;     ///< 0 to 59
  int hundredth;  ///< 0 to 99
};

/// A moment in UTC, to the hundredth of a second.
struct UtcTime {
  int year;
  int month;      ///< 1 to 12
  int day;        ///< 1 to 31
  int hour;       ///< 0 to 23
  int minute;     ///< 0 to 59
  int second;     ///< 0 to 60
  int hundredth;  ///< 0 to 99
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  /// For the journal, which names the moment of a change wherever it ran.
  virtual UtcTime NowUtc() = 0;
};

std::unique_ptr<Clock> MakeRealClock();

}  // namespace ramparo

#endif  // RAMPARO_PLATFORM_CLOCK_H_
