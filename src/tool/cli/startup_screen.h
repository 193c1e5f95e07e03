// The start-up screen.
#ifndef RAMPARO_TOOL_CLI_STARTUP_SCREEN_H_
#define RAMPARO_TOOL_CLI_STARTUP_SCREEN_H_

#include "runtime/console.h"

namespace ramparo {

/// Clears the screen and prints the start-up lines in their colours.
void ShowStartupScreen(Console& console);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_CLI_STARTUP_SCREEN_H_
