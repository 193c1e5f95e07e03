// The random generator and the two draws made from it, bit-exact.
#ifndef RAMPARO_TOOL_RECORD_RANDOM_CHOICES_H_
#define RAMPARO_TOOL_RECORD_RANDOM_CHOICES_H_

#include <cstdint>

#include "platform/clock.h"

namespace ramparo {

/// The 24-bit generator state; 327680 when the process starts.
struct RandomState {
  uint32_t value = 327680;
};

/// n hundredths of a second since midnight as seconds, rounded once to the
/// nearest single-precision number.
float HundredthsToSeconds(uint32_t hundredths);

/// The time value of `time`: seconds since midnight in single precision.
float TimeOfDay(const LocalTime& time);

/// Replaces bits 8-23 of the state with bits 48-63 XOR 32-47 of `value`.
void SeedRandom(RandomState& state, double value);

/// Steps the state and returns it divided by 2^24.
inline float NextRandom(RandomState& state) {
  constexpr uint32_t kStateMask = 0xFFFFFF;
  constexpr uint32_t kMultiplier = 16598013;  // 0xFD43FD
  constexpr uint32_t kIncrement = 12820163;   // 0xC39EC3
  // Unsigned 32-bit wrap-around keeps the low 24 bits of the full product.
  state.value = (kMultiplier * state.value + kIncrement) & kStateMask;
  // Exact: the state has 24 bits and the factor is a power of two.
  return static_cast<float>(state.value) * 0x1p-24f;
}

/// A sector from 1 to 1000 (500 for a draw of 0). Inline: the search
/// draws once for every candidate.
inline int DrawSectorNumber(RandomState& state) {
  NextRandom(state);
  // floor(1001 × r) is exact: 1001 × state / 2^24.
  const auto drawn = static_cast<int>((uint64_t{1001} * state.value) >> 24);
  return drawn == 0 ? 500 : drawn;
}

/// floor(r * limit) with the product rounded to a 64-bit significand.
/// Raises 6 "Overflow" when the count does not fit in 16 bits.
int16_t DrawFighterCount(RandomState& state, double fighter_limit);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_RECORD_RANDOM_CHOICES_H_
