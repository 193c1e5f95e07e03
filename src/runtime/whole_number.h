// Reading a whole number written as plain digits, for the options that
// take one (a sector, a fighter count) and the items of a sector list.
#ifndef RAMPARO_RUNTIME_WHOLE_NUMBER_H_
#define RAMPARO_RUNTIME_WHOLE_NUMBER_H_

#include <optional>
#include <string_view>

namespace ramparo {

/// A whole number within [lowest, highest] written as digits, with a
/// leading minus where `lowest` allows one; nothing for any other text.
std::optional<int> ParseWholeNumber(std::string_view text, int lowest,
                                    int highest);

}  // namespace ramparo

#endif  // RAMPARO_RUNTIME_WHOLE_NUMBER_H_
