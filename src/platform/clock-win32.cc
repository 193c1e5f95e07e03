// The local time of day from the Windows clock.
#include "platform/clock.h"

#include "platform/windows_api.h"

namespace ramparo {

namespace {

class RealClock : public Clock {
 public:
  LocalTime Now() override {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // Cut, not rounded, so 999 ms gives 99 and never 100.
    return LocalTime{now.wHour, now.wMinute, now.wSecond,
                     now.wMilliseconds / 10};
  }

  UtcTime NowUtc() override {
    SYSTEMTIME now{};
    // GetSystemTime gives UTC, where GetLocalTime applies the time zone. SYSTEMTIME holds the full
    // year and months from 1, so nothing is added below.
    GetSystemTime(&now);
    return UtcTime{now.wYear,   now.wMonth,  now.wDay,
                   now.wHour,   now.wMinute, now.wSecond,
                   now.wMilliseconds / 10};
  }
};

}  // namespace

std::unique_ptr<Clock> MakeRealClock() { return std::make_unique<RealClock>(); }

}  // namespace ramparo
