// The one place where a fault of the file system becomes an error number.
#ifndef RAMPARO_TOOL_FILE_ERROR_CODES_H_
#define RAMPARO_TOOL_FILE_ERROR_CODES_H_

#include "platform/file_system.h"
#include "runtime/run_time_error.h"

namespace ramparo {

/// What the failing step was doing: the same fault means different errors
/// at different steps.
enum class FileOperation { kDirectory, kOpen, kCreate, kTransfer, kClose };

ErrorCode ErrorCodeFor(IoFault fault, FileOperation operation);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_FILE_ERROR_CODES_H_
