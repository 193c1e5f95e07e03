// Names and arguments as the tool's own messages print them: a name from
// the system or the command line may hold any byte, and a raw control
// byte would act on the terminal or forge a line in a log.
#ifndef RAMPARO_TOOL_REPORT_PRINTABLE_NAME_H_
#define RAMPARO_TOOL_REPORT_PRINTABLE_NAME_H_

#include <string>
#include <string_view>

namespace ramparo {

/// `name` as it is when it is valid UTF-8 with no control character (C0,
/// DEL or C1); otherwise quoted as $'…', which a POSIX shell reads back to
/// the same bytes: \a \b \t \n \v \f \r \\ \' by their names, every other
/// control and every byte that is no UTF-8 as \ooo, the rest as it is.
std::string PrintableName(std::string_view name);

/// `text` in single quotes, or quoted as $'…' where PrintableName quotes
/// it: for the messages that echo an argument.
std::string QuotedArgument(std::string_view text);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_REPORT_PRINTABLE_NAME_H_
