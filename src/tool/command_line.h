// The command line and the start-up screen.
#ifndef RAMPARO_TOOL_COMMAND_LINE_H_
#define RAMPARO_TOOL_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

#include "runtime/console.h"

namespace ramparo {

/// The command tail: the arguments joined by single blanks, leading blanks
/// dropped, cut at the first CR or NUL, letters a-z upper-cased.
std::string ReadCommandText(const std::vector<std::string>& arguments);

/// The up to four characters from position 3 to the first blank.
std::string ExtractLimitText(std::string_view command_text);

/// Clears the screen and prints the start-up lines in their colours.
void ShowStartupScreen(Console& console);

/// What `--help` and `--version` print.
std::string UsageText();
std::string VersionText();

}  // namespace ramparo

#endif  // RAMPARO_TOOL_COMMAND_LINE_H_
