// Every place in the run-time that raises a failure. A report prints the
// place after "at address" as area:place, both in hexadecimal. A number
// names one place for good: the number of a place that goes away stays
// unused, and new places take new numbers. The run-time's areas
// are 0001 to 000F; the tool's own start at 0010.
#ifndef RAMPARO_RUNTIME_FAIL_PLACES_H_
#define RAMPARO_RUNTIME_FAIL_PLACES_H_

#include "runtime/run_time_error.h"

namespace ramparo::runtime_places {

// Area 0001: console output.
/// SetColour with no value at all, or one out of range (5).
inline constexpr FailSite kSetColourOutOfRange{0x0001, 0x0001};

// Area 0002: number reading.
/// An &H or &O number beyond 65535 (6).
inline constexpr FailSite kRadixNumberTooLarge{0x0002, 0x0001};
/// A decimal number beyond the double range (6).
inline constexpr FailSite kDecimalNumberTooLarge{0x0002, 0x0002};
/// A "%" type mark that the number does not fit (13).
inline constexpr FailSite kIntegerMarkMismatch{0x0002, 0x0003};
/// A "&" type mark that the number does not fit (13).
inline constexpr FailSite kLongMarkMismatch{0x0002, 0x0004};

}  // namespace ramparo::runtime_places

#endif  // RAMPARO_RUNTIME_FAIL_PLACES_H_
