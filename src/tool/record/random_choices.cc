#include "tool/record/random_choices.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "runtime/run_time_error.h"
#include "tool/report/fail_places.h"

namespace ramparo {

namespace {

constexpr int kStateBits = 24;

/// |exact - n/100| scaled by 100; exact in double because f has 24 bits.
double DistanceTimes100(float f, uint32_t hundredths) {
  return std::fabs(static_cast<double>(f) * 100.0 -
                   static_cast<double>(hundredths));
}

/// An unsigned 128-bit integer in two halves, for the exact product.
struct UInt128 {
  uint64_t high;
  uint64_t low;
};

/// The full product of two 64-bit numbers, from 32-bit pieces.
UInt128 Multiply(uint64_t a, uint64_t b) {
  const uint64_t a_low = a & 0xFFFFFFFF;
  const uint64_t a_high = a >> 32;
  const uint64_t b_low = b & 0xFFFFFFFF;
  const uint64_t b_high = b >> 32;
  const uint64_t low_low = a_low * b_low;
  const uint64_t low_high = a_low * b_high;
  const uint64_t high_low = a_high * b_low;
  const uint64_t high_high = a_high * b_high;
  const uint64_t middle =
      (low_low >> 32) + (low_high & 0xFFFFFFFF) + (high_low & 0xFFFFFFFF);
  return UInt128{
      high_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32),
      (middle << 32) | (low_low & 0xFFFFFFFF)};
}

/// The number of significant bits of `v` (0 for 0).
int BitLength(const UInt128& v) {
  if (v.high != 0) return 128 - std::countl_zero(v.high);
  return 64 - std::countl_zero(v.low);
}

/// A positive value held as significand × 2^exponent.
struct Scaled {
  uint64_t significand;
  int exponent;
};

/// Rounds `v` (not 0) to 64 significant bits, to nearest with ties to even.
Scaled RoundTo64Bits(const UInt128& v, int exponent) {
  const int shift = BitLength(v) - 64;
  if (shift <= 0) return Scaled{v.low, exponent};
  // shift is below 64 here: the product never reaches 2^128.
  const uint64_t kept = (v.low >> shift) | (v.high << (64 - shift));
  const uint64_t dropped = v.low & ((uint64_t{1} << shift) - 1);
  const uint64_t half = uint64_t{1} << (shift - 1);
  Scaled result{kept, exponent + shift};
  if (dropped > half || (dropped == half && (kept & 1) != 0)) {
    ++result.significand;
    if (result.significand == 0) {  // Carried out of 64 bits: 2^64.
      result.significand = uint64_t{1} << 63;
      ++result.exponent;
    }
  }
  return result;
}

[[noreturn]] void RaiseFighterOverflow() {
  RaiseRunTimeError(kOverflow, places::kFighterCountOverflow);
}

}  // namespace

float HundredthsToSeconds(uint32_t hundredths) {
  // One correctly rounded step: take a near candidate, then settle on the
  // nearest of it and its neighbours by an exact comparison.
  const float candidate =
      static_cast<float>(static_cast<double>(hundredths) / 100.0);
  float best = candidate;
  double best_distance = DistanceTimes100(candidate, hundredths);
  // The candidate is positive here, so its neighbours are one step of its
  // bit pattern away.
  if (hundredths == 0) return 0.0f;
  const uint32_t bits = std::bit_cast<uint32_t>(candidate);
  const float neighbours[] = {std::bit_cast<float>(bits - 1),
                              std::bit_cast<float>(bits + 1)};
  for (float neighbour : neighbours) {
    const double distance = DistanceTimes100(neighbour, hundredths);
    const bool even = (std::bit_cast<uint32_t>(neighbour) & 1) == 0;
    if (distance < best_distance || (distance == best_distance && even)) {
      best = neighbour;
      best_distance = distance;
    }
  }
  return best;
}

float TimeOfDay(const LocalTime& time) {
  const int hundredths =
      ((time.hour * 60 + time.minute) * 60 + time.second) * 100 +
      time.hundredth;
  return HundredthsToSeconds(static_cast<uint32_t>(hundredths));
}

void SeedRandom(RandomState& state, double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const uint32_t high = static_cast<uint32_t>(bits >> 48) & 0xFFFF;
  const uint32_t middle = static_cast<uint32_t>(bits >> 32) & 0xFFFF;
  state.value = ((high ^ middle) << 8) | (state.value & 0xFF);
}

int16_t DrawFighterCount(RandomState& state, double fighter_limit) {
  NextRandom(state);
  const uint32_t drawn = state.value;
  if (!std::isfinite(fighter_limit)) RaiseFighterOverflow();
  if (drawn == 0 || fighter_limit == 0.0) return 0;

  // |limit| = significand × 2^exponent, with the significand as an integer.
  const uint64_t bits = std::bit_cast<uint64_t>(fighter_limit);
  const bool negative = (bits >> 63) != 0;
  const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t significand = bits & ((uint64_t{1} << 52) - 1);
  int exponent = -1074;  // Subnormal: no hidden bit.
  if (biased != 0) {
    significand |= uint64_t{1} << 52;
    exponent = biased - 1075;
  }

  // r × |limit| exactly, then as the 64-bit significand holds it.
  const Scaled product =
      RoundTo64Bits(Multiply(drawn, significand), exponent - kStateBits);

  // The integer part of the magnitude, and whether a fraction is left over.
  uint64_t whole = 0;
  bool fraction = false;
  if (product.exponent >= 0) {
    // The significand is at least 1, so 2^16 and beyond is out of range.
    if (product.exponent >= 16 || product.significand > (uint64_t{1} << 16))
      RaiseFighterOverflow();
    whole = product.significand << product.exponent;
  } else if (product.exponent > -64) {
    const int shift = -product.exponent;
    whole = product.significand >> shift;
    fraction = (product.significand & ((uint64_t{1} << shift) - 1)) != 0;
  } else {
    fraction = true;
  }

  // Toward minus infinity: a negative product with a fraction goes one down.
  if (negative) {
    const uint64_t magnitude = whole + (fraction ? 1 : 0);
    if (magnitude > 32768) RaiseFighterOverflow();
    return static_cast<int16_t>(-static_cast<int32_t>(magnitude));
  }
  if (whole > 32767) RaiseFighterOverflow();
  return static_cast<int16_t>(whole);
}

}  // namespace ramparo
