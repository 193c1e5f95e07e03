// The one table per platform that sorts the OS's error codes (errno, or
// the Windows error of GetLastError) into the program's IoFaults.
#ifndef RAMPARO_PLATFORM_OS_ERROR_FAULTS_H_
#define RAMPARO_PLATFORM_OS_ERROR_FAULTS_H_

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace ramparo {

/// The calls whose errors are read differently from the rest.
enum class OsCall : uint8_t { kAny, kOpen, kCreate, kLock, kReserve, kSync };

/// The fault that `error`, met by `call`, stands for (kOther for an error
/// the table does not know), with `error` itself.
IoStatus OsErrorStatus(long error, OsCall call = OsCall::kAny);

/// An OS error in the OS's own words.
struct OsErrorWords {
  std::string name;  ///< "EACCES", "ERROR_LOCK_VIOLATION"
  std::string text;  ///< "Permission denied", as strerror or FormatMessage
};

/// The words of `error`; a number for a name the table does not know.
OsErrorWords DescribeOsError(int32_t error);

}  // namespace ramparo

#endif  // RAMPARO_PLATFORM_OS_ERROR_FAULTS_H_
