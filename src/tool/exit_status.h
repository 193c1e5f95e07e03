// The exit statuses of a run, apart from a failure's error number.
#ifndef RAMPARO_TOOL_EXIT_STATUS_H_
#define RAMPARO_TOOL_EXIT_STATUS_H_

namespace ramparo {

enum ExitStatus : int {
  kExitDone = 0,
  /// No sector qualifies, or there is no twdata.dat to work on.
  kExitNoSector = 1,
  /// No limit on the command line, or an option that is not known.
  kExitBadCommandLine = 2,
};

}  // namespace ramparo

#endif  // RAMPARO_TOOL_EXIT_STATUS_H_
