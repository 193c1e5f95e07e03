// A whole run of the tool on a given platform.
#ifndef RAMPARO_TOOL_RUN_H_
#define RAMPARO_TOOL_RUN_H_

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console_device.h"
#include "platform/file_system.h"
#include "platform/timer.h"

namespace ramparo {

struct Platform {
  ConsoleDevice& console;
  FileSystem& files;
  Clock& clock;
  Timer& timer;
  /// The environment: the value of a variable, or null when unset.
  std::function<const char*(const char*)> get_env;
};

/// Runs the tool with `arguments` (without the program name) and returns
/// the exit status. Every failure ends here.
int RunRamparo(const std::vector<std::string>& arguments, Platform& platform);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_RUN_H_
