/*
 * Turns an errno into one of the program's faults and, separately, into a name and a sentence for
 * messages. Sorting scans kErrnoTable with the call that failed; wording scans kErrnoNames and
 * then asks strerror. A status carries the raw errno beside the fault, so a code that was sorted
 * coarsely can still be worded exactly later.
 */
#include <errno.h>
#include <string.h>

#include <array>
#include <string_view>

#include "platform/os_error_faults.h"

namespace ramparo {

namespace {

// One errno may stand in several rules: EINVAL is kNotSupported for kLock, kReserve and kSync, and
// kBadOffset for the other calls.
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

// The name is a view of a string literal, which lives as long as the program, so nothing here owns
// memory.
struct ErrnoName {
  int error;
  std::string_view name;
};

// The # takes the argument as written, before ENOENT expands to a number, so the entry holds the
// value and the text "ENOENT". Passing it through another macro first would put digits in the
// text.
#define RAMPARO_ERRNO(e) ErrnoName{e, #e}
/// The names the messages give, for every errno a file operation may meet.
const std::array kErrnoNames = {
    RAMPARO_ERRNO(EPERM),     RAMPARO_ERRNO(ENOENT),  RAMPARO_ERRNO(EINTR),
    RAMPARO_ERRNO(EIO),       RAMPARO_ERRNO(ENXIO),   RAMPARO_ERRNO(EBADF),
    RAMPARO_ERRNO(EAGAIN),    RAMPARO_ERRNO(ENOMEM),  RAMPARO_ERRNO(EACCES),
    RAMPARO_ERRNO(EFAULT),    RAMPARO_ERRNO(EBUSY),   RAMPARO_ERRNO(EEXIST),
    RAMPARO_ERRNO(EXDEV),     RAMPARO_ERRNO(ENODEV),  RAMPARO_ERRNO(ENOTDIR),
    RAMPARO_ERRNO(EISDIR),    RAMPARO_ERRNO(EINVAL),  RAMPARO_ERRNO(ENFILE),
    RAMPARO_ERRNO(EMFILE),    RAMPARO_ERRNO(ETXTBSY), RAMPARO_ERRNO(EFBIG),
    RAMPARO_ERRNO(ENOSPC),    RAMPARO_ERRNO(ESPIPE),  RAMPARO_ERRNO(EROFS),
    RAMPARO_ERRNO(EMLINK),    RAMPARO_ERRNO(EPIPE),   RAMPARO_ERRNO(ENAMETOOLONG),
    RAMPARO_ERRNO(ENOLCK),    RAMPARO_ERRNO(ENOSYS),  RAMPARO_ERRNO(ELOOP),
    RAMPARO_ERRNO(EOVERFLOW), RAMPARO_ERRNO(EDQUOT),  RAMPARO_ERRNO(ESTALE),
    RAMPARO_ERRNO(EOPNOTSUPP),RAMPARO_ERRNO(ETIMEDOUT),
#ifdef ENOMEDIUM
    RAMPARO_ERRNO(ENOMEDIUM),
#endif
#ifdef EMEDIUMTYPE
    RAMPARO_ERRNO(EMEDIUMTYPE),
#endif
};
#undef RAMPARO_ERRNO

}  // namespace

IoStatus OsErrorStatus(long error, OsCall call) {
  const auto code = static_cast<int32_t>(error);
  // The first match wins. ENOENT from kCreate stops at its own entry and gives kPathNotFound; from
  // kOpen it passes that one and reaches kNotFound under kAny. A caller that names no call can
  // match none of the call-specific entries.
  for (const ErrnoFault& entry : kErrnoTable)
    if (entry.error == error &&
        (entry.call == call || entry.call == OsCall::kAny))
      return IoStatus(entry.fault, code);
  // EEXIST and EINTR have a name but no fault, so they end here too; the code is what tells them
  // apart.
  return IoStatus(IoFault::kOther, code);
}

OsErrorWords DescribeOsError(int32_t error) {
  OsErrorWords words;
  for (const ErrnoName& entry : kErrnoNames)
    if (entry.error == error) words.name = entry.name;
  // No entry has an empty name, so empty means not found: 9999 becomes "errno 9999".
  if (words.name.empty()) words.name = "errno " + std::to_string(error);
  // Copied at once, as a later strerror call may overwrite its buffer.
  words.text = strerror(error);
  return words;
}

}  // namespace ramparo
