// The local time of day.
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

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
};

std::unique_ptr<Clock> MakeRealClock();

}  // namespace ramparo

#endif  // RAMPARO_PLATFORM_CLOCK_H_
