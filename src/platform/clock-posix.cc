/*
 * Reads the real-time clock on each call and splits it into local time or UTC, cut to hundredths
 * of a second.
 */
#include <time.h>

#include "platform/clock.h"

namespace ramparo {

namespace {

class RealClock : public Clock {
 public:
  LocalTime Now() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // Cut, not rounded: 987654321 ns gives 98, never 100.
    return LocalTime{local.tm_hour, local.tm_min, local.tm_sec,
                     static_cast<int>(now.tv_nsec / 10000000)};
  }

  UtcTime NowUtc() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    // tm_year counts from 1900 and tm_mon from 0.
    return UtcTime{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                   utc.tm_hour,        utc.tm_min,     utc.tm_sec,
                   static_cast<int>(now.tv_nsec / 10000000)};
  }
};

}  // namespace

std::unique_ptr<Clock> MakeRealClock() { return std::make_unique<RealClock>(); }

}  // namespace ramparo
