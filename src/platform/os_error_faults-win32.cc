#include "platform/os_error_faults.h"

#include "platform/windows_api.h"

// Not in every SDK: a storage quota refused the operation.
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

#include <array>

namespace ramparo {

namespace {

struct WinErrorFault {
  DWORD error;
  OsCall call;
  IoFault fault;
};

/// Every Windows error the file layer can meet, sorted into the program's
/// faults. Entries for a specific call come first and win over kAny.
const std::array kWinErrorTable = {
    // File systems and devices without byte-range locks.
    WinErrorFault{ERROR_NOT_SUPPORTED, OsCall::kLock, IoFault::kNotSupported},
    WinErrorFault{ERROR_INVALID_FUNCTION, OsCall::kLock,
                  IoFault::kNotSupported},
    // Files whose size or allocation cannot be set ahead.
    WinErrorFault{ERROR_NOT_SUPPORTED, OsCall::kReserve,
                  IoFault::kNotSupported},
    WinErrorFault{ERROR_INVALID_FUNCTION, OsCall::kReserve,
                  IoFault::kNotSupported},
    // Files that cannot be flushed.
    WinErrorFault{ERROR_NOT_SUPPORTED, OsCall::kSync, IoFault::kNotSupported},
    WinErrorFault{ERROR_INVALID_FUNCTION, OsCall::kSync,
                  IoFault::kNotSupported},
    WinErrorFault{ERROR_ACCESS_DENIED, OsCall::kAny, IoFault::kAccessDenied},
    WinErrorFault{ERROR_SHARING_VIOLATION, OsCall::kAny,
                  IoFault::kSharingViolation},
    WinErrorFault{ERROR_LOCK_VIOLATION, OsCall::kAny,
                  IoFault::kSharingViolation},
    WinErrorFault{ERROR_WRITE_PROTECT, OsCall::kAny, IoFault::kWriteProtected},
    WinErrorFault{ERROR_NOT_READY, OsCall::kAny, IoFault::kNotReady},
    WinErrorFault{ERROR_NO_MEDIA_IN_DRIVE, OsCall::kAny, IoFault::kNotReady},
    WinErrorFault{ERROR_UNRECOGNIZED_MEDIA, OsCall::kAny, IoFault::kMediaError},
    WinErrorFault{ERROR_UNRECOGNIZED_VOLUME, OsCall::kAny,
                  IoFault::kMediaError},
    WinErrorFault{ERROR_NOT_DOS_DISK, OsCall::kAny, IoFault::kMediaError},
    WinErrorFault{ERROR_SECTOR_NOT_FOUND, OsCall::kAny, IoFault::kMediaError},
    WinErrorFault{ERROR_WRONG_DISK, OsCall::kAny, IoFault::kMediaError},
    WinErrorFault{ERROR_WRITE_FAULT, OsCall::kAny, IoFault::kWriteFault},
    WinErrorFault{ERROR_HANDLE_DISK_FULL, OsCall::kAny, IoFault::kNoSpace},
    WinErrorFault{ERROR_DISK_FULL, OsCall::kAny, IoFault::kNoSpace},
    WinErrorFault{ERROR_FILE_TOO_LARGE, OsCall::kAny, IoFault::kNoSpace},
    WinErrorFault{ERROR_DISK_QUOTA_EXCEEDED, OsCall::kAny, IoFault::kNoSpace},
    WinErrorFault{ERROR_INVALID_DRIVE, OsCall::kAny, IoFault::kNoDevice},
    WinErrorFault{ERROR_BAD_UNIT, OsCall::kAny, IoFault::kNoDevice},
    WinErrorFault{ERROR_DEV_NOT_EXIST, OsCall::kAny, IoFault::kNoDevice},
    WinErrorFault{ERROR_BAD_NETPATH, OsCall::kAny, IoFault::kNoDevice},
    WinErrorFault{ERROR_BAD_NET_NAME, OsCall::kAny, IoFault::kNoDevice},
    WinErrorFault{ERROR_PATH_NOT_FOUND, OsCall::kAny, IoFault::kPathNotFound},
    WinErrorFault{ERROR_FILE_NOT_FOUND, OsCall::kAny, IoFault::kNotFound},
    WinErrorFault{ERROR_TOO_MANY_OPEN_FILES, OsCall::kAny,
                  IoFault::kTooManyHandles},
    WinErrorFault{ERROR_NOT_ENOUGH_MEMORY, OsCall::kAny, IoFault::kNoMemory},
    WinErrorFault{ERROR_OUTOFMEMORY, OsCall::kAny, IoFault::kNoMemory},
    WinErrorFault{ERROR_NEGATIVE_SEEK, OsCall::kAny, IoFault::kBadOffset},
    WinErrorFault{ERROR_CRC, OsCall::kAny, IoFault::kDeviceError},
    WinErrorFault{ERROR_SEEK, OsCall::kAny, IoFault::kDeviceError},
    WinErrorFault{ERROR_READ_FAULT, OsCall::kAny, IoFault::kDeviceError},
    WinErrorFault{ERROR_GEN_FAILURE, OsCall::kAny, IoFault::kDeviceError},
    WinErrorFault{ERROR_IO_DEVICE, OsCall::kAny, IoFault::kDeviceError},
};

}  // namespace

IoFault FaultFromOsError(long error, OsCall call) {
  for (const WinErrorFault& entry : kWinErrorTable)
    if (static_cast<long>(entry.error) == error &&
        (entry.call == call || entry.call == OsCall::kAny))
      return entry.fault;
  return IoFault::kOther;
}

}  // namespace ramparo
