// The one place where a fault of the file system becomes an error number.
#ifndef RAMPARO_TOOL_FILE_ERROR_CODES_H_
#define RAMPARO_TOOL_FILE_ERROR_CODES_H_

#include "platform/file_system.h"
#include "runtime/run_time_error.h"

namespace ramparo {

/// The error number of `fault` met at `step`: the same fault means
/// different errors at different steps.
ErrorCode ErrorCodeFor(IoFault fault, FileStep step);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_FILE_ERROR_CODES_H_
