// The command line: the command tail, the limit text taken from it, and
// what a person likely meant where the two differ.
#ifndef RAMPARO_TOOL_CLI_COMMAND_LINE_H_
#define RAMPARO_TOOL_CLI_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ramparo {

/// The command tail: the arguments joined by single blanks, leading blanks
/// dropped, cut at the first CR or NUL, letters a-z upper-cased.
std::string ReadCommandText(const std::vector<std::string>& arguments);

/// The up to four characters from position 3 to the first blank.
std::string ExtractLimitText(std::string_view command_text);

/// What the limit read from `arguments` left unsaid, in order: a limit
/// that does not begin with /F or -F, text after the limit, and text that
/// looks like an option in the wrong letter case. The run still reads the
/// limit as it always did; these are told beside it.
std::vector<std::string> LimitNotes(const std::vector<std::string>& arguments);

/// For a tail whose limit is a prefix alone followed by more ("/F 250"):
/// why it holds no limit, and how to write it; otherwise nothing.
std::optional<std::string> PrefixWithoutNumber(
    const std::vector<std::string>& arguments);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_CLI_COMMAND_LINE_H_
