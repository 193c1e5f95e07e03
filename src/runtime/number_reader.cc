#include "runtime/number_reader.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include "runtime/fail_places.h"
#include "runtime/run_time_error.h"

namespace ramparo {

namespace {

/// No halfway point between two doubles has more significant digits than
/// 767, so digits past this many only matter as "some are not zero".
constexpr std::size_t kKeptDigits = 800;

/// Caps the written exponent far beyond the double range and beyond any
/// text length, so that long runs of exponent digits saturate instead of
/// wrapping, and adding the digit count of the text keeps its sign right.
constexpr int64_t kExponentLimit = 1'000'000'000'000'000;

/// What the reading found, for the type-mark checks.
struct Scan {
  double value = 0;
  bool has_digit = false;
  bool has_point_or_exponent = false;
  std::size_t end = 0;  ///< Index of the character right after the number.
};

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

/// The value of `c` as a digit of `base` (8 or 16), or -1.
int RadixDigit(char c, int base) {
  c = Upper(c);
  if (c >= '0' && c <= '7') return c - '0';
  if (base == 16) {
    if (c >= '8' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  }
  return -1;
}

/// The "&H", "&O" and "&" forms; `pos` stands on the "&".
Scan ReadRadixNumber(std::string_view text, std::size_t pos) {
  Scan scan;
  ++pos;
  int base = 8;
  if (pos < text.size()) {
    const char letter = Upper(text[pos]);
    if (letter == 'H') {
      base = 16;
      ++pos;
    } else if (letter == 'O') {
      ++pos;
    }
  }
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  int32_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    const int digit = RadixDigit(text[pos], base);
    if (digit < 0) break;
    magnitude = magnitude * base + digit;
    if (magnitude > 0xFFFF)
      RaiseRunTimeError(kOverflow, runtime_places::kRadixNumberTooLarge);
    scan.has_digit = true;
  }
  int32_t value = negative ? -magnitude : magnitude;
  if (value >= 0x8000) value -= 0x10000;
  scan.value = value;
  scan.end = pos;
  return scan;
}

bool IsSkippedInNumber(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// The double nearest to `digits` (no leading zero) times 10^`exponent`,
/// rounded once. Raises "Overflow" beyond the double range.
double NearestDouble(const std::string& digits, int64_t exponent) {
  if (digits.empty()) return 0;
  // The magnitude is below 10^lead and at least 10^(lead - 1).
  const int64_t lead = exponent + static_cast<int64_t>(digits.size());
  if (lead > 400)
    RaiseRunTimeError(kOverflow, runtime_places::kDecimalNumberTooLarge);
  if (lead < -400) return 0;
  std::string canonical = digits;
  canonical += 'e';
  canonical += std::to_string(exponent);
  double value = 0;
  const char* const first = canonical.data();
  const auto [ptr, ec] =
      std::from_chars(first, first + canonical.size(), value);
  if (ec == std::errc::result_out_of_range) {
    if (lead > 0)
      RaiseRunTimeError(kOverflow, runtime_places::kDecimalNumberTooLarge);
    return 0;
  }
  if (std::isinf(value))
    RaiseRunTimeError(kOverflow, runtime_places::kDecimalNumberTooLarge);
  return value;
}

/// The decimal form; `pos` stands on its first character.
Scan ReadDecimalNumber(std::string_view text, std::size_t pos) {
  Scan scan;
  const std::size_t size = text.size();
  auto skip = [&] {
    while (pos < size && IsSkippedInNumber(text[pos])) ++pos;
  };

  skip();
  bool negative = false;
  if (pos < size && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }

  std::string digits;  // Significant digits, leading zeros dropped.
  bool dropped_nonzero = false;
  // Decimal exponent of the last kept digit; it moves by at most one per
  // character of the text.
  int64_t exponent = 0;
  bool seen_point = false;
  for (;; ++pos) {
    skip();
    if (pos >= size) break;
    const char c = text[pos];
    if (IsDigit(c)) {
      scan.has_digit = true;
      if (digits.empty() && c == '0') {
        if (seen_point) --exponent;
      } else if (digits.size() < kKeptDigits) {
        digits += c;
        if (seen_point) --exponent;
      } else {
        if (c != '0') dropped_nonzero = true;
        if (!seen_point) ++exponent;
      }
    } else if (c == '.' && !seen_point) {
      seen_point = true;
      scan.has_point_or_exponent = true;
    } else {
      break;
    }
  }

  if (pos < size && (Upper(text[pos]) == 'E' || Upper(text[pos]) == 'D')) {
    scan.has_point_or_exponent = true;
    ++pos;
    skip();
    bool negative_exponent = false;
    if (pos < size && (text[pos] == '+' || text[pos] == '-')) {
      negative_exponent = text[pos] == '-';
      ++pos;
    }
    int64_t written = 0;
    for (;; ++pos) {
      skip();
      if (pos >= size || !IsDigit(text[pos])) break;
      if (written < kExponentLimit) written = written * 10 + (text[pos] - '0');
    }
    exponent += negative_exponent ? -written : written;
  }
  scan.end = pos;

  if (!scan.has_digit) return scan;
  if (dropped_nonzero) {
    // Digits below the kept ones can only tip a value that sits on a
    // halfway point; one nonzero digit stands for all of them.
    digits += '1';
    --exponent;
  }
  const double magnitude = NearestDouble(digits, exponent);
  scan.value = negative ? -magnitude : magnitude;
  return scan;
}

/// The "%" and "&" marks demand a whole number within the mark's range.
void CheckTypeMark(const Scan& scan, std::string_view text) {
  if (scan.end >= text.size()) return;
  const char mark = text[scan.end];
  if (mark == '%') {
    if (!scan.has_digit || scan.has_point_or_exponent ||
        scan.value < -32768.0 || scan.value > 32767.0)
      RaiseRunTimeError(kTypeMismatch, runtime_places::kIntegerMarkMismatch);
  } else if (mark == '&') {
    if (!scan.has_digit || scan.has_point_or_exponent ||
        scan.value < -2147483648.0 || scan.value > 2147483647.0)
      RaiseRunTimeError(kTypeMismatch, runtime_places::kLongMarkMismatch);
  }
}

}  // namespace

NumberRead ReadNumberText(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() &&
         (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n'))
    ++pos;
  const Scan scan = (pos < text.size() && text[pos] == '&')
                        ? ReadRadixNumber(text, pos)
                        : ReadDecimalNumber(text, pos);
  CheckTypeMark(scan, text);
  NumberRead read{scan.value, scan.has_digit, scan.end};
  // A type mark belongs to the number it marks.
  if (read.used < text.size()) {
    const char mark = text[read.used];
    if (mark == '%' || mark == '&' || mark == '#' || mark == '!') ++read.used;
  }
  return read;
}

}  // namespace ramparo
