// Reading a number from the start of a text.
#ifndef RAMPARO_RUNTIME_NUMBER_READER_H_
#define RAMPARO_RUNTIME_NUMBER_READER_H_

#include <cstddef>
#include <string_view>

namespace ramparo {

/// The value of the number at the start of `text`, 0 when there is none.
/// Raises 13 "Type mismatch" for a "%" or "&" type mark that does not fit.
double ParseNumberText(std::string_view text);

/// What the reading of a number made of a text.
struct NumberRead {
  double value = 0;
  /// Whether the text held a digit of the number at all.
  bool has_digit = false;
  /// How many of its characters the number took, its type mark included.
  std::size_t used = 0;
};

/// The same reading, with what it made of the text.
NumberRead ReadNumberText(std::string_view text);

}  // namespace ramparo

#endif  // RAMPARO_RUNTIME_NUMBER_READER_H_
