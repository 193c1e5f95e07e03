// The whole tool run in the test's own process, as main runs it, on a
// given file system: the console, the clock and the timer are the
// doubles, standard output and input redirected, the clock at midnight.
#ifndef RAMPARO_TESTS_SUPPORT_IN_PROCESS_RUN_H_
#define RAMPARO_TESTS_SUPPORT_IN_PROCESS_RUN_H_

#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "tool/run.h"

namespace ramparo {

struct InProcessResult {
  int status = 0;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

inline InProcessResult RunInProcess(FileSystem& files,
                                    const std::vector<std::string>& arguments) {
  FakeConsoleDevice console;
  console.stdout_console = false;
  console.stdin_console = false;
  console.has_screen = false;
  FakeClock clock;
  FakeTimer timer;
  Platform platform{console, files, clock, timer,
                    [](const char*) -> const char* { return nullptr; }};
  InProcessResult result;
  result.status = RunRamparo(arguments, platform);
  result.stdout_bytes = console.stdout_bytes;
  result.stderr_bytes = console.stderr_bytes;
  return result;
}

}  // namespace ramparo

#endif  // RAMPARO_TESTS_SUPPORT_IN_PROCESS_RUN_H_
