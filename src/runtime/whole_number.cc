/*
 * Turns a short text of ASCII digits into a bounded int, testing the sign, length, characters and
 * range in turn and returning nothing at the first test that fails.
 */
#include "runtime/whole_number.h"

#include <cstdint>

namespace ramparo {

std::optional<int> ParseWholeNumber(std::string_view text, int lowest,
                                    int highest) {
  // When `lowest` is 0 or more, a minus stays in the text and fails below as a non-digit.
  const bool negative = !text.empty() && text[0] == '-' && lowest < 0;
  if (negative) text.remove_prefix(1);
  // Nine digits at most: the value stays well within 64 bits.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < lowest || value > highest) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace ramparo
