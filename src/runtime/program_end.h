// The fatal end of a run, and the exit status of a failure.
#ifndef RAMPARO_RUNTIME_PROGRAM_END_H_
#define RAMPARO_RUNTIME_PROGRAM_END_H_

#include <functional>

#include "platform/console_device.h"
#include "runtime/console.h"
#include "runtime/run_time_error.h"

namespace ramparo {

/// The fatal end: the report on standard output, then `after_report` (for
/// a word beside it on standard error), the key wait when neither standard
/// stream is redirected, and the console restored. Open files must be
/// closed before (their owners' destructors do that while the failure
/// travels). Returns the exit status.
int EndRunAfterFailure(Console& console, ConsoleDevice& device,
                       const RunTimeError& error,
                       const std::function<void()>& after_report = {});

/// The exit status of a failure: its error number (the low byte).
int ExitStatusFor(uint16_t error_number);

}  // namespace ramparo

#endif  // RAMPARO_RUNTIME_PROGRAM_END_H_
