// Reading a number from the start of a text.
#ifndef RAMPARO_RUNTIME_NUMBER_READER_H_
#define RAMPARO_RUNTIME_NUMBER_READER_H_

#include <string_view>

namespace ramparo {

/// The value of the number at the start of `text`, 0 when there is none.
/// Raises 13 "Type mismatch" for a "%" or "&" type mark that does not fit.
double ParseNumberText(std::string_view text);

}  // namespace ramparo

#endif  // RAMPARO_RUNTIME_NUMBER_READER_H_
