// What --help and --version print.
#ifndef RAMPARO_TOOL_CLI_USAGE_H_
#define RAMPARO_TOOL_CLI_USAGE_H_

#include <string>

namespace ramparo {

std::string UsageText();
std::string VersionText();

}  // namespace ramparo

#endif  // RAMPARO_TOOL_CLI_USAGE_H_
