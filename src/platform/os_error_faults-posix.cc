#include <errno.h>

#include <array>

#include "platform/os_error_faults.h"

namespace ramparo {

namespace {

struct ErrnoFault {
  int error;
  OsCall call;
  IoFault fault;
};

/// Every errno the file layer can meet, sorted into the program's faults.
/// Entries for a specific call come first and win over kAny.
const std::array kErrnoTable = {
    // A lock held by another process.
    ErrnoFault{EAGAIN, OsCall::kLock, IoFault::kSharingViolation},
    ErrnoFault{EACCES, OsCall::kLock, IoFault::kSharingViolation},
    ErrnoFault{EINVAL, OsCall::kLock, IoFault::kNotSupported},
    ErrnoFault{ENOLCK, OsCall::kLock, IoFault::kNotSupported},
    ErrnoFault{EOPNOTSUPP, OsCall::kLock, IoFault::kNotSupported},
    // File systems without space reservation, or files that are not
    // regular.
    ErrnoFault{EOPNOTSUPP, OsCall::kReserve, IoFault::kNotSupported},
    ErrnoFault{EINVAL, OsCall::kReserve, IoFault::kNotSupported},
    ErrnoFault{ENODEV, OsCall::kReserve, IoFault::kNotSupported},
    ErrnoFault{ESPIPE, OsCall::kReserve, IoFault::kNotSupported},
    ErrnoFault{ENOSYS, OsCall::kReserve, IoFault::kNotSupported},
    // Files that cannot be synchronised.
    ErrnoFault{EINVAL, OsCall::kSync, IoFault::kNotSupported},
    ErrnoFault{EROFS, OsCall::kSync, IoFault::kNotSupported},
    // A FIFO without a reader, a device without its unit, a socket.
    ErrnoFault{ENXIO, OsCall::kOpen, IoFault::kNotRegularFile},
    ErrnoFault{EOPNOTSUPP, OsCall::kOpen, IoFault::kNotRegularFile},
    // A creation whose directory is gone.
    ErrnoFault{ENOENT, OsCall::kCreate, IoFault::kPathNotFound},
    ErrnoFault{EACCES, OsCall::kAny, IoFault::kAccessDenied},
    ErrnoFault{EPERM, OsCall::kAny, IoFault::kAccessDenied},
    ErrnoFault{EROFS, OsCall::kAny, IoFault::kWriteProtected},
    ErrnoFault{ETXTBSY, OsCall::kAny, IoFault::kSharingViolation},
    ErrnoFault{EAGAIN, OsCall::kAny, IoFault::kSharingViolation},
    ErrnoFault{ENOSPC, OsCall::kAny, IoFault::kNoSpace},
    ErrnoFault{EDQUOT, OsCall::kAny, IoFault::kNoSpace},
    ErrnoFault{EFBIG, OsCall::kAny, IoFault::kNoSpace},
    ErrnoFault{EIO, OsCall::kAny, IoFault::kDeviceError},
    ErrnoFault{ENXIO, OsCall::kAny, IoFault::kNoDevice},
    ErrnoFault{ENODEV, OsCall::kAny, IoFault::kNoDevice},
#ifdef ENOMEDIUM
    ErrnoFault{ENOMEDIUM, OsCall::kAny, IoFault::kNotReady},
#endif
#ifdef EMEDIUMTYPE
    ErrnoFault{EMEDIUMTYPE, OsCall::kAny, IoFault::kMediaError},
#endif
    ErrnoFault{ENOENT, OsCall::kAny, IoFault::kNotFound},
    ErrnoFault{ENOTDIR, OsCall::kAny, IoFault::kPathNotFound},
    ErrnoFault{EISDIR, OsCall::kAny, IoFault::kIsDirectory},
    ErrnoFault{EMFILE, OsCall::kAny, IoFault::kTooManyHandles},
    ErrnoFault{ENFILE, OsCall::kAny, IoFault::kTooManyHandles},
    ErrnoFault{ENOMEM, OsCall::kAny, IoFault::kNoMemory},
    ErrnoFault{EINVAL, OsCall::kAny, IoFault::kBadOffset},
    ErrnoFault{EOVERFLOW, OsCall::kAny, IoFault::kBadOffset},
    ErrnoFault{ESPIPE, OsCall::kAny, IoFault::kBadOffset},
};

}  // namespace

IoFault FaultFromOsError(long error, OsCall call) {
  for (const ErrnoFault& entry : kErrnoTable)
    if (entry.error == error &&
        (entry.call == call || entry.call == OsCall::kAny))
      return entry.fault;
  return IoFault::kOther;
}

}  // namespace ramparo
