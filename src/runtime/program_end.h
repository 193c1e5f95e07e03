// The two ends of a run.
#ifndef RAMPARO_RUNTIME_PROGRAM_END_H_
#define RAMPARO_RUNTIME_PROGRAM_END_H_

#include "runtime/console.h"
#include "platform/console_device.h"
#include "runtime/run_time_error.h"

namespace ramparo {

/// The normal end: the console is put back. Returns `status`, which the
/// tool chooses.
int EndRun(Console& console, int status);

/// The fatal end: the report on standard output, the key wait when neither
/// standard stream is redirected, the console put back. Open files must be
/// closed by the caller before the key wait (their owners' destructors do
/// that while the failure travels). Returns the exit status.
int EndRunAfterFailure(Console& console, ConsoleDevice& device,
                       const RunTimeError& error);

/// The exit status of a failure: its error number (the low byte).
int ExitStatusFor(uint16_t error_number);

}  // namespace ramparo

#endif  // RAMPARO_RUNTIME_PROGRAM_END_H_
