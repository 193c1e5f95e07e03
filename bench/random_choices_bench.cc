// The draws and the seeding that every run makes.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/clock.h"
#include "tool/record/random_choices.h"

namespace ramparo {
namespace {

void BM_DrawSectorNumber(benchmark::State& state) {
  RandomState random;
  for (auto _ : state) benchmark::DoNotOptimize(DrawSectorNumber(random));
}
BENCHMARK(BM_DrawSectorNumber);

/// Limits that stay within 16 bits, so that no draw throws.
void BM_DrawFighterCount(benchmark::State& state, double limit) {
  RandomState random;
  for (auto _ : state) benchmark::DoNotOptimize(DrawFighterCount(random, limit));
}
BENCHMARK_CAPTURE(BM_DrawFighterCount, limit_250, 250.0);
BENCHMARK_CAPTURE(BM_DrawFighterCount, limit_32768, 32768.0);
BENCHMARK_CAPTURE(BM_DrawFighterCount, limit_minus_9, -9.0);
BENCHMARK_CAPTURE(BM_DrawFighterCount, limit_2_5, 2.5);
BENCHMARK_CAPTURE(BM_DrawFighterCount, limit_0_1, 0.1);

/// A different hundredth each time, late in the day where the time value
/// is coarser than the clock.
void BM_HundredthsToSeconds(benchmark::State& state) {
  uint32_t hundredths = 8'000'000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(HundredthsToSeconds(hundredths));
    hundredths = hundredths == 8'639'999 ? 0 : hundredths + 1;
  }
}
BENCHMARK(BM_HundredthsToSeconds);

/// The seeding of a run as it happens: time value, widened, then seeded.
void BM_SeedRandomFromTimeOfDay(benchmark::State& state) {
  RandomState random;
  LocalTime time{23, 59, 0, 0};
  for (auto _ : state) {
    SeedRandom(random, TimeOfDay(time));
    benchmark::DoNotOptimize(random.value);
    time.hundredth = (time.hundredth + 1) % 100;
  }
}
BENCHMARK(BM_SeedRandomFromTimeOfDay);

}  // namespace
}  // namespace ramparo
