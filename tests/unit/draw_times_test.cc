/*
 * Pins down the text form of one or two times of day and the clock that replays them.
 * ParseClockValue turns text into a DrawTimes, or into an empty optional when it refuses;
 * ClockValue writes the times back, and NamedClock hands them out in turn.
 */
#include "tool/record/draw_times.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_platform.h"
#include "tool/record/random_choices.h"

namespace ramparo {
namespace {

TEST(DrawTimesTest, AClockValueReadsBackAsItIsWritten) {
  // The last pair passes midnight, so the second time need not be the later one.
  for (const char* text :
       {"00:00:00.00", "23:59:59.99", "13:45:27.68", "13:45:27.68,13:45:27.69",
        "23:59:59.99,00:00:00.00"}) {
    SCOPED_TRACE(text);
    const std::optional<DrawTimes> times = ParseClockValue(text);
    ASSERT_TRUE(times);
    EXPECT_EQ(ClockValue(*times), text);
  }
  const std::optional<DrawTimes> times = ParseClockValue("01:02:03.04");
  ASSERT_TRUE(times);
  EXPECT_EQ(TimeOfDay(times->sectors), TimeOfDay(LocalTime{1, 2, 3, 4}));
  EXPECT_FALSE(times->count);
  // Two equal times are one.
  EXPECT_EQ(ClockValue(*ParseClockValue("12:00:00.00,12:00:00.00")),
            "12:00:00.00");
}

TEST(DrawTimesTest, AnythingButTwoDigitsAFieldInRangeIsNoClockValue) {
  // "+1:00:00.00" has the right length and would pass a number reader that takes signs, as strtol
  // does. The last text shows that a valid first time does not carry a bad second one.
  for (const char* text :
       {"", "24:00:00.00", "12:60:00.00", "12:00:60.00", "12:00", "12:00:00",
        "12:00:00.0", "12:00:00.000", "1:00:00.00", "12-00-00.00",
        "12:00:00,00", "ab:cd:ef.gh", "+1:00:00.00", " 12:00:00.00",
        "12:00:00.00,", ",12:00:00.00", "12:00:00.00,12:00:00.00,12:00:00.00",
        "12:00:00.00,24:00:00.00"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseClockValue(text));
  }
}

TEST(DrawTimesTest, TheNamedClockGivesTheFirstTimeOnceThenTheSecond) {
  FakeClock real;
  real.utc = UtcTime{2027, 1, 2, 9, 0, 0, 0};
  NamedClock one(*ParseClockValue("13:45:27.68"), real);
  EXPECT_EQ(TimeText(one.Now()), "13:45:27.68");
  // With no second time, later reads repeat the first.
  EXPECT_EQ(TimeText(one.Now()), "13:45:27.68");
  NamedClock two(*ParseClockValue("13:45:27.68,13:45:27.69"), real);
  EXPECT_EQ(TimeText(two.Now()), "13:45:27.68");
  EXPECT_EQ(TimeText(two.Now()), "13:45:27.69");
  EXPECT_EQ(TimeText(two.Now()), "13:45:27.69");
  // The journal's time is the real one, and the real clock's time of day
  // is never read.
  EXPECT_EQ(two.NowUtc().year, 2027);
  EXPECT_EQ(real.reads, 0);
}

TEST(DrawTimesTest, TheCountsTimeIsToldOnlyWhereItDiffers) {
  DrawTimes times{{9, 5, 7, 3}, std::nullopt};
  EXPECT_FALSE(DifferingCountTime(times));
  // The optional is filled here but equal to the first time, so it counts as no difference.
  times.count = LocalTime{9, 5, 7, 3};
  EXPECT_FALSE(DifferingCountTime(times));
  EXPECT_EQ(ClockValue(times), "09:05:07.03");
  // One hundredth more is enough to differ.
  times.count = LocalTime{9, 5, 7, 4};
  ASSERT_TRUE(DifferingCountTime(times));
  EXPECT_EQ(ClockValue(times), "09:05:07.03,09:05:07.04");
}

}  // namespace
}  // namespace ramparo
