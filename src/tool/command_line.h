// The command line: the command tail and the limit text taken from it.
#ifndef RAMPARO_TOOL_COMMAND_LINE_H_
#define RAMPARO_TOOL_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace ramparo {

/// The command tail: the arguments joined by single blanks, leading blanks
/// dropped, cut at the first CR or NUL, letters a-z upper-cased.
std::string ReadCommandText(const std::vector<std::string>& arguments);

/// The up to four characters from position 3 to the first blank.
std::string ExtractLimitText(std::string_view command_text);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_COMMAND_LINE_H_
