#include "tool/record/random_choices.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "runtime/run_time_error.h"
#include "tool/record/sector_file.h"

namespace ramparo {
namespace {

constexpr uint32_t kStates = uint32_t{1} << 24;

/// The state that the next generator step turns into `target`: the step
/// inverted with the multiplier's inverse modulo 2^24.
uint32_t StateBefore(uint32_t target) {
  constexpr uint32_t kMultiplier = 16598013;
  constexpr uint32_t kIncrement = 12820163;
  uint32_t inverse = kMultiplier;  // Right in 3 bits; each round doubles it.
  for (int i = 0; i < 4; ++i) inverse *= 2 - kMultiplier * inverse;
  return ((target - kIncrement) * inverse) & (kStates - 1);
}

/// Draws a fighter count whose step yields the state `drawn`.
int16_t FighterCountAt(uint32_t drawn, double limit) {
  RandomState state{StateBefore(drawn)};
  const int16_t count = DrawFighterCount(state, limit);
  EXPECT_EQ(state.value, drawn);
  return count;
}

/// True when the draw at `drawn` raises 6 "Overflow" from its own site.
bool OverflowsAt(uint32_t drawn, double limit) {
  try {
    FighterCountAt(drawn, limit);
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.error_number(), kToolFailureClass + kOverflow);
    EXPECT_EQ(error.site().area, 0x0013);
    EXPECT_EQ(error.site().place, 1);
    return true;
  }
  return false;
}

/// n/100 as the nearest float, by integer arithmetic alone: scale n by 2^k
/// into [2^23 × 100, 2^24 × 100), divide and round to 24 bits, ties to even.
uint32_t ExpectedSecondsBits(uint32_t n) {
  if (n == 0) return 0;
  int k = 30 - static_cast<int>(std::bit_width(n));
  while ((uint64_t{n} << k) < (uint64_t{100} << 23)) ++k;
  while ((uint64_t{n} << k) >= (uint64_t{100} << 24)) --k;
  const uint64_t scaled = uint64_t{n} << k;
  uint64_t significand = scaled / 100;
  const uint64_t remainder = scaled % 100;
  if (remainder > 50 || (remainder == 50 && (significand & 1) != 0))
    ++significand;
  if (significand == (uint64_t{1} << 24)) {
    significand >>= 1;
    --k;
  }
  const auto biased = static_cast<uint32_t>(127 + 23 - k);
  return (biased << 23) | static_cast<uint32_t>(significand - (1u << 23));
}


TEST(RandomChoicesTest, HundredthsRoundOnceToNearestFloat) {
  uint32_t mismatches = 0;
  uint32_t first_mismatch = 0;
  for (uint32_t n = 0; n < 8640000; ++n) {
    if (std::bit_cast<uint32_t>(HundredthsToSeconds(n)) !=
        ExpectedSecondsBits(n)) {
      if (mismatches++ == 0) first_mismatch = n;
    }
  }
  EXPECT_EQ(mismatches, 0u) << "first at " << first_mismatch;
}

TEST(RandomChoicesTest, TimeOfDayCountsHundredthsSinceMidnight) {
  EXPECT_EQ(TimeOfDay(LocalTime{0, 0, 0, 0}), 0.0f);
  EXPECT_EQ(TimeOfDay(LocalTime{12, 0, 0, 0}), 43200.0f);
  EXPECT_EQ(TimeOfDay(LocalTime{0, 0, 1, 50}), 1.5f);
  // From 65536 seconds on, floats lie 1/128 second apart.
  EXPECT_EQ(TimeOfDay(LocalTime{18, 12, 16, 1}), 65536.0078125f);
  EXPECT_EQ(TimeOfDay(LocalTime{23, 59, 59, 99}), 86399.9921875f);
  EXPECT_EQ(TimeOfDay(LocalTime{1, 2, 3, 4}), HundredthsToSeconds(372304));
  FakeClock clock;
  clock.now = LocalTime{23, 59, 59, 99};
  EXPECT_EQ(TimeOfDay(clock.Now()), 86399.9921875f);
}

TEST(RandomChoicesTest, MidnightSeedGivesKnownSectors) {
  FakeClock midnight;
  RandomState state;
  EXPECT_EQ(state.value, 327680u);
  SeedRandom(state, TimeOfDay(midnight.Now()));
  EXPECT_EQ(state.value, 0u);
  const std::array<uint32_t, 3> states = {12820163, 6000250, 1792853};
  const std::array<int, 3> sectors = {764, 358, 106};
  for (size_t i = 0; i < states.size(); ++i) {
    EXPECT_EQ(DrawSectorNumber(state), sectors[i]);
    EXPECT_EQ(state.value, states[i]);
  }
  static_assert(RecordPosition(764) == 115291);
}

TEST(RandomChoicesTest, SeedTakesHighBitsXorMiddleBits) {
  RandomState state{0};
  SeedRandom(state, TimeOfDay(LocalTime{12, 0, 0, 0}));
  EXPECT_EQ(state.value, 0x58E500u);
  EXPECT_EQ(DrawSectorNumber(state), 551);
  EXPECT_EQ(state.value, 0x8CEFC3u);

  state.value = 0;
  SeedRandom(state, TimeOfDay(LocalTime{23, 59, 59, 99}));
  EXPECT_EQ(state.value, 0x570A00u);

  // Sign and low fraction bits: -0.0 has hi 0x8000; bits 0-31 are ignored.
  state.value = 0;
  SeedRandom(state, -0.0);
  EXPECT_EQ(state.value, 0x800000u);
  state.value = 0;
  SeedRandom(state, std::bit_cast<double>(uint64_t{0x12345678FFFFFFFF}));
  EXPECT_EQ(state.value, (0x1234u ^ 0x5678u) << 8);
}

TEST(RandomChoicesTest, SecondSeedKeepsLowBitsOfLastDraw) {
  // As in a run: seed, search a few passes, seed again, draw the count.
  RandomState state;
  SeedRandom(state, TimeOfDay(LocalTime{12, 0, 0, 0}));
  EXPECT_EQ(state.value & 0xFF, 0u);  // The start value's low bits.
  for (int pass = 0; pass < 5; ++pass) DrawSectorNumber(state);
  const uint32_t low_bits = state.value & 0xFF;
  SeedRandom(state, TimeOfDay(LocalTime{0, 0, 0, 0}));
  EXPECT_EQ(state.value, low_bits);
  state.value = 0xFFFFAB;
  SeedRandom(state, 43200.0);
  EXPECT_EQ(state.value, 0x58E5ABu);
}

TEST(RandomChoicesTest, NextRandomIsStateOver2To24) {
  RandomState state{StateBefore(kStates - 1)};
  EXPECT_EQ(NextRandom(state), 1.0f - 0x1p-24f);
  EXPECT_EQ(state.value, kStates - 1);
  state.value = StateBefore(0);
  EXPECT_EQ(NextRandom(state), 0.0f);
  state.value = StateBefore(0x800000);
  EXPECT_EQ(NextRandom(state), 0.5f);
}

TEST(RandomChoicesTest, SectorEdgesAroundZeroDraw) {
  struct Case {
    uint32_t drawn;
    int sector;
  };
  const Case cases[] = {{0, 500},       {1, 500},           {16760, 500},
                        {16761, 1},     {33520, 1},         {33521, 2},
                        {8388608, 500}, {kStates - 1, 1000}};
  for (const Case& c : cases) {
    RandomState state{StateBefore(c.drawn)};
    EXPECT_EQ(DrawSectorNumber(state), c.sector) << c.drawn;
    EXPECT_EQ(state.value, c.drawn);
  }
}

TEST(RandomChoicesTest, FullPeriodMeetsEverySector) {
  std::vector<uint32_t> hits(1001, 0);
  RandomState state{0};
  uint32_t period = 0;
  do {
    const int sector = DrawSectorNumber(state);
    ++hits[sector >= 1 && sector <= 1000 ? static_cast<size_t>(sector) : 0];
    ++period;
  } while (state.value != 0 && period <= kStates);
  EXPECT_EQ(period, kStates);
  EXPECT_EQ(hits[0], 0u) << "sectors outside 1..1000";
  EXPECT_EQ(hits[500], 33522u);
  for (size_t sector = 1; sector <= 1000; ++sector) {
    if (sector == 500) continue;
    EXPECT_TRUE(hits[sector] == 16760 || hits[sector] == 16761) << sector;
  }
}

TEST(RandomChoicesTest, FighterCountFloorsTheProduct) {
  struct Case {
    uint32_t drawn;
    double limit;
    int count;
  };
  const Case cases[] = {
      {kStates - 1, 1.0, 0},
      {kStates - 1, 1000.0, 999},
      {16777, 1000.0, 0},
      {16778, 1000.0, 1},
      {kStates - 1, 32768.0, 32767},
      {kStates - 1, -32768.0, -32768},
      {kStates - 1, 0.0, 0},
      {kStates - 1, -0.0, 0},
      {0, 1e300, 0},
      {0, -9.0, 0},
      {1, -9.0, -1},
      {kStates - 1, -9.0, -9},
      {6710886, 2.5, 0},
      {6710887, 2.5, 1},
      {13421772, 2.5, 1},
      {13421773, 2.5, 2},  // r >= 0.8
      {kStates - 1, 2.5, 2},
      {13743895, 40000.0, 32767},
      {13743895, -40000.0, -32768},
      {kStates - 1, 0.1, 0},
      {kStates - 1, -0.1, -1},
      {kStates - 1, 5e-324, 0},
      {1, -5e-324, -1},
      {kStates - 1, 32767.9, 32767},
      // Exactly 1 - 2^-54: kept by 64 bits, where a double would give 1.
      {12582912, 4.0 / 3.0, 0},
      // Exactly 1 - 2^-72 and 13979.99..., which 64 bits round up.
      {kStates - 1, 1.0 + 0x1p-24 + 0x1p-48, 1},
      {10433095, 0x1.5f43a4d162d8cp+14, 13980},
      // Exactly -16293.00...1, which 64 bits round to -16293.
      {12369130, -0x1.594dde35f9876p+14, -16293},
      // Exactly -(14863 + 2^-51), half way: the tie goes to the even 14863.
      {1823680, -0x1.0b0f3126d1ebcp+17, -14863},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FighterCountAt(c.drawn, c.limit), c.count)
        << c.drawn << " x " << c.limit;
  }
}

TEST(RandomChoicesTest, FighterCountOverflowsOutside16Bits) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(OverflowsAt(13743895, 40000.0));
  EXPECT_TRUE(OverflowsAt(13743896, 40000.0));
  EXPECT_TRUE(OverflowsAt(kStates - 1, 40000.0));
  EXPECT_FALSE(OverflowsAt(13743895, -40000.0));
  EXPECT_TRUE(OverflowsAt(13743896, -40000.0));
  EXPECT_FALSE(OverflowsAt(5497558, 100000.0));  // r just below 0.32768
  EXPECT_TRUE(OverflowsAt(5497559, 100000.0));
  EXPECT_TRUE(OverflowsAt(1, 1e300));
  EXPECT_TRUE(OverflowsAt(1, -1e300));
  EXPECT_TRUE(OverflowsAt(1, std::numeric_limits<double>::max()));
  EXPECT_TRUE(OverflowsAt(1, kInf));
  EXPECT_TRUE(OverflowsAt(1, -kInf));
  EXPECT_TRUE(OverflowsAt(0, kInf));  // 0 × inf is not a number.
  EXPECT_TRUE(OverflowsAt(1, std::numeric_limits<double>::quiet_NaN()));
}

TEST(RandomChoicesTest, NegativeLimitSpreadsEvenlyOverEveryState) {
  // -9 gives -9..-1, each from the same number of states to within one, and
  // 0 only when the step yields the state 0.
  std::array<uint32_t, 10> hits{};  // hits[i]: count -i.
  uint32_t outside = 0;
  uint32_t zero_state = kStates;
  for (uint32_t before = 0; before < kStates; ++before) {
    RandomState state{before};  // The step is a bijection: all states met.
    const int count = DrawFighterCount(state, -9.0);
    if (count < -9 || count > 0) {
      ++outside;
      continue;
    }
    if (count == 0) zero_state = state.value;
    ++hits[static_cast<size_t>(-count)];
  }
  EXPECT_EQ(outside, 0u);
  EXPECT_EQ(hits[0], 1u);
  EXPECT_EQ(zero_state, 0u);
  const auto [fewest, most] = std::minmax_element(hits.begin() + 1, hits.end());
  EXPECT_LE(*most - *fewest, 1u);
}

TEST(RandomChoicesTest, FighterCountMatchesExtendedProduct) {
  if (std::numeric_limits<long double>::digits != 64)
    GTEST_SKIP() << "no 64-bit significand to compare with";
  std::mt19937_64 random(20020);
  std::uniform_int_distribution<uint32_t> any_state(0, kStates - 1);
  std::uniform_int_distribution<int> any_count(1, 32767);
  std::uniform_int_distribution<int> any_tenths(-400000, 400000);
  std::uniform_int_distribution<uint64_t> any_bits;
  int checked = 0;
  int double_differs = 0;
  for (int i = 0; i < 300000; ++i) {
    const uint32_t drawn = any_state(random);
    double limit = 0;
    switch (i % 3) {
      case 0:  // Decimal limits as the command line gives them.
        limit = any_tenths(random) / (i % 2 ? 10.0 : 100.0);
        break;
      case 1: {  // Limits whose product lands next to an integer.
        const double target = (i % 2 ? 1 : -1) * any_count(random);
        limit = target * 16777216.0 / (drawn == 0 ? 1 : drawn);
        break;
      }
      default:  // Any finite double, subnormals and huge ones included.
        limit = std::bit_cast<double>(any_bits(random));
        if (!std::isfinite(limit)) continue;
    }
    const long double product =
        static_cast<long double>(drawn) / 16777216.0L * limit;
    const long double floored = std::floor(product);
    ++checked;
    if (floored < -32768.0L || floored > 32767.0L) {
      EXPECT_TRUE(OverflowsAt(drawn, limit)) << drawn << " x " << limit;
      continue;
    }
    const auto expected = static_cast<int>(floored);
    EXPECT_EQ(FighterCountAt(drawn, limit), expected)
        << drawn << " x " << std::hexfloat << limit;
    const double in_double = std::floor(drawn / 16777216.0 * limit);
    if (static_cast<int>(in_double) != expected) ++double_differs;
  }
  EXPECT_GT(checked, 250000);
  // The sample must reach products where the 64-bit rounding matters.
  EXPECT_GT(double_differs, 10);
}

}  // namespace
}  // namespace ramparo
