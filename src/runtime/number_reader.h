// Reading a number from the start of a text.
#ifndef RAMPARO_RUNTIME_NUMBER_READER_H_
#define RAMPARO_RUNTIME_NUMBER_READER_H_

#include <cstddef>
#include <string_view>

namespace ramparo {

/// What the reading of a number made of a text.
struct NumberRead {
  double value = 0;
  /// Whether the text held a digit of the number at all.
  bool has_digit = false;
  /// How many of its characters the number took, its type mark included.
  std::size_t used = 0;
};

/// The number at the start of `text` (value 0 when there is none), with
/// what the reading made of the text. Raises 13 "Type mismatch" for a "%"
/// or "&" type mark that does not fit.
NumberRead ReadNumberText(std::string_view text);

}  // namespace ramparo

#endif  // RAMPARO_RUNTIME_NUMBER_READER_H_
