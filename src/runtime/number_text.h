// The printed forms of numbers.
#ifndef RAMPARO_RUNTIME_NUMBER_TEXT_H_
#define RAMPARO_RUNTIME_NUMBER_TEXT_H_

#include <cstdint>
#include <string>

namespace ramparo {

/// A sign character (blank or "-"), the number to 7 significant digits in
/// plain or E form, and no trailing blank: 123 gives " 123".
std::string SingleToText(float value);

/// A sign character, the digits and one trailing blank: 57 gives " 57 ".
std::string IntegerToText(int16_t value);

}  // namespace ramparo

#endif  // RAMPARO_RUNTIME_NUMBER_TEXT_H_
