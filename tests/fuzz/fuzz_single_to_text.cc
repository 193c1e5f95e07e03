// Turns every finite float bit pattern into text and checks the text's
// shape and that it reads back to the value within seven digits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/number_text.h"

namespace ramparo {
namespace {

/// A sign character and "1.234567E+38" at the most.
constexpr std::size_t kLongestText = 13;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void CheckText(float value) {
  const std::string text = SingleToText(value);
  if (text.size() < 2 || text.size() > kLongestText) std::abort();
  if (text[0] != (value < 0 ? '-' : ' ')) std::abort();
  if (value == 0) {
    if (text != " 0") std::abort();
    return;
  }

  // Mantissa: digits and at most one point, up to 7 significant digits.
  const std::size_t e_at = text.find('E');
  const std::size_t mantissa_end =
      e_at == std::string::npos ? text.size() : e_at;
  int significant = 0;
  int points = 0;
  for (std::size_t i = 1; i < mantissa_end; ++i) {
    if (text[i] == '.') {
      ++points;
    } else if (!IsDigit(text[i])) {
      std::abort();
    } else if (significant > 0 || text[i] != '0') {
      ++significant;
    }
  }
  if (points > 1 || significant < 1 || significant > 7) std::abort();
  if (points == 1 && text[mantissa_end - 1] == '0') std::abort();

  const double widened = std::fabs(static_cast<double>(value));
  const double parsed = std::fabs(std::strtod(text.c_str(), nullptr));
  if (e_at != std::string::npos) {
    // "E", a sign and exactly two digits; one digit before any point.
    if (text.size() != e_at + 4) std::abort();
    if (text[e_at + 1] != '+' && text[e_at + 1] != '-') std::abort();
    if (!IsDigit(text[e_at + 2]) || !IsDigit(text[e_at + 3])) std::abort();
    if (!IsDigit(text[1]) || text[1] == '0') std::abort();
    if (e_at > 2 && text[2] != '.') std::abort();
  } else if (parsed >= 1e7 || parsed < 1e-7) {
    std::abort();  // The plain form only covers 7 places either side.
  }

  // Seven digits leave at most half a unit of the 7th; the 16-digit step
  // before them adds a hair.
  if (std::fabs(parsed - widened) > 5.000001e-7 * widened) std::abort();
}

}  // namespace
}  // namespace ramparo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(float)) return 0;
  float value = 0;
  std::memcpy(&value, data, sizeof value);
  if (!std::isfinite(value)) return 0;
  ramparo::CheckText(value);
  return 0;
}
