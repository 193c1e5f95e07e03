// The one place where a fault of the file system becomes an error number,
// and where a write that took fewer bytes than given becomes a fault.
#ifndef RAMPARO_TOOL_REPORT_FILE_ERROR_CODES_H_
#define RAMPARO_TOOL_REPORT_FILE_ERROR_CODES_H_

#include <cstddef>
#include <cstdint>

#include "platform/file_system.h"
#include "runtime/run_time_error.h"

namespace ramparo {

/// What a step was taken on, where that changes the number.
enum class FaultSubject : uint8_t {
  kFile,
  /// The directory the run was started in: whatever keeps it from being
  /// entered, but a lack of memory or of file handles, it is gone as a
  /// drive that went away is.
  kWorkingDirectory,
};

/// The error number of `fault` met at `step`: the same fault means
/// different errors at different steps.
ErrorCode ErrorCodeFor(IoFault fault, FileStep step,
                       FaultSubject subject = FaultSubject::kFile);

/// What a write that gave `status` and took `done` of `count` bytes met:
/// fewer bytes than given, with no error of the OS's, is a full medium.
IoStatus WriteStatus(IoStatus status, std::size_t done, std::size_t count);

/// Why a transfer failed whose count the platform did not trust.
inline constexpr char kOverlongReason[] =
    "the system gave back more bytes than were asked for";

/// Why a write failed that the OS gave no error for.
inline constexpr char kShortWriteReason[] =
    "the write came up short, as on a full medium";

}  // namespace ramparo

#endif  // RAMPARO_TOOL_REPORT_FILE_ERROR_CODES_H_
