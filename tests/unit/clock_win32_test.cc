// The Windows clock against the system's own local time.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/windows_api.h"

namespace ramparo {
namespace {

// Reads the system's time before and after the clock, so the clock's answer must lie between the
// two however slowly the test runs.
TEST(Win32ClockTest, NowIsTheLocalTimeInHundredths) {
  const auto clock = MakeRealClock();
  SYSTEMTIME before{};
  SYSTEMTIME after{};
  GetLocalTime(&before);
  const LocalTime now = clock->Now();
  GetLocalTime(&after);
  const auto hundredths = [](int h, int m, int s, int c) {
    return ((h * 60 + m) * 60 + s) * 100 + c;
  };
  const int low = hundredths(before.wHour, before.wMinute, before.wSecond,
                             before.wMilliseconds / 10);
  const int high = hundredths(after.wHour, after.wMinute, after.wSecond,
                              after.wMilliseconds / 10);
  // Counts restart at 0 each day, so a lower second reading means the day changed.
  if (high < low) GTEST_SKIP() << "midnight passed during the test";
  const int got = hundredths(now.hour, now.minute, now.second, now.hundredth);
  EXPECT_GE(got, low);
  EXPECT_LE(got, high);
  // The range check alone would accept 5 seconds and 120 hundredths as 6.20 seconds.
  EXPECT_LT(now.hundredth, 100);
}

}  // namespace
}  // namespace ramparo
