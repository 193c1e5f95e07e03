/*
 * Turns a raw errno into an IoStatus, the fault the program acts on together with the code itself,
 * and turns such a code into a name and a text for a message. Two constant tables do the work.
 * Both are searched from the top and the first match wins, so the order of their entries is part
 * of the behaviour. OsErrorStatus has to be told which call failed, because one errno can mean
 * different things from different calls; DescribeOsError needs only the number, so it also serves
 * a code that was sorted as kOther.
 */
#include <errno.h>
#include <string.h>

#include <array>

#include "platform/os_error_faults.h"

namespace ramparo {

namespace {

// One row of the sorting: error and call together select the fault. EINVAL shows why the call
// matters: from kLock, kReserve or kSync it becomes kNotSupported, from any other call kBadOffset.
// A new row for a specific call has to stand above the kAny row of the same errno, or the search
// never reaches it.
struct ErrnoFault {
  int error;
  // kAny matches whichever call failed. An errno that has rows for specific calls only, such as
  // EOPNOTSUPP, ends as kOther when a different call reports it.
  OsCall call;
  // Several errnos may share a fault: ENOSPC, EDQUOT and EFBIG all give kNoSpace, and only the
  // code kept in the status still tells a full medium from a quota or a size limit.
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

/// The name is held in the entry, not pointed to: a table of pointers is
/// one relocation an entry for the loader at every start.
struct ErrnoName {
  // Taken from the system's macro and never written as a number, since the values differ between
  // systems: EAGAIN is 11 on Linux and 35 on macOS.
  int error;
  // C++ rejects a literal that does not fit together with its terminating zero, so a name of 16
  // letters or more stops the build instead of being cut short.
  char name[16];  // ENOTRECOVERABLE, the longest, and its end
};

// #e takes the argument as it is spelled, before expansion, while the plain e expands to the
// number: on Linux, ENOENT gives 2 and "ENOENT". Wrapping this in another macro would expand the
// argument first and make the name "2". An errno that some system may lack needs its own #ifdef in
// the table, or the build fails there.
#define RAMPARO_ERRNO(e) ErrnoName{e, #e}
/// The names the messages give: every errno this system defines, so that
/// no error is ever shown as a bare number.
const std::array kErrnoNames = {
    RAMPARO_ERRNO(EPERM),
    RAMPARO_ERRNO(ENOENT),
    RAMPARO_ERRNO(ESRCH),
    RAMPARO_ERRNO(EINTR),
    RAMPARO_ERRNO(EIO),
    RAMPARO_ERRNO(ENXIO),
    RAMPARO_ERRNO(E2BIG),
    RAMPARO_ERRNO(ENOEXEC),
    RAMPARO_ERRNO(EBADF),
    RAMPARO_ERRNO(ECHILD),
    RAMPARO_ERRNO(EAGAIN),
    RAMPARO_ERRNO(ENOMEM),
    RAMPARO_ERRNO(EACCES),
    RAMPARO_ERRNO(EFAULT),
#ifdef ENOTBLK
    RAMPARO_ERRNO(ENOTBLK),
#endif
    RAMPARO_ERRNO(EBUSY),
    RAMPARO_ERRNO(EEXIST),
    RAMPARO_ERRNO(EXDEV),
    RAMPARO_ERRNO(ENODEV),
    RAMPARO_ERRNO(ENOTDIR),
    RAMPARO_ERRNO(EISDIR),
    RAMPARO_ERRNO(EINVAL),
    RAMPARO_ERRNO(ENFILE),
    RAMPARO_ERRNO(EMFILE),
    RAMPARO_ERRNO(ENOTTY),
    RAMPARO_ERRNO(ETXTBSY),
    RAMPARO_ERRNO(EFBIG),
    RAMPARO_ERRNO(ENOSPC),
    RAMPARO_ERRNO(ESPIPE),
    RAMPARO_ERRNO(EROFS),
    RAMPARO_ERRNO(EMLINK),
    RAMPARO_ERRNO(EPIPE),
    RAMPARO_ERRNO(EDOM),
    RAMPARO_ERRNO(ERANGE),
    RAMPARO_ERRNO(EDEADLK),
    RAMPARO_ERRNO(ENAMETOOLONG),
    RAMPARO_ERRNO(ENOLCK),
    RAMPARO_ERRNO(ENOSYS),
    RAMPARO_ERRNO(ENOTEMPTY),
    RAMPARO_ERRNO(ELOOP),
    RAMPARO_ERRNO(ENOMSG),
    RAMPARO_ERRNO(EIDRM),
#ifdef ECHRNG
    RAMPARO_ERRNO(ECHRNG),
#endif
#ifdef EL2NSYNC
    RAMPARO_ERRNO(EL2NSYNC),
#endif
#ifdef EL3HLT
    RAMPARO_ERRNO(EL3HLT),
#endif
#ifdef EL3RST
    RAMPARO_ERRNO(EL3RST),
#endif
#ifdef ELNRNG
    RAMPARO_ERRNO(ELNRNG),
#endif
#ifdef EUNATCH
    RAMPARO_ERRNO(EUNATCH),
#endif
#ifdef ENOCSI
    RAMPARO_ERRNO(ENOCSI),
#endif
#ifdef EL2HLT
    RAMPARO_ERRNO(EL2HLT),
#endif
#ifdef EBADE
    RAMPARO_ERRNO(EBADE),
#endif
#ifdef EBADR
    RAMPARO_ERRNO(EBADR),
#endif
#ifdef EXFULL
    RAMPARO_ERRNO(EXFULL),
#endif
#ifdef ENOANO
    RAMPARO_ERRNO(ENOANO),
#endif
#ifdef EBADRQC
    RAMPARO_ERRNO(EBADRQC),
#endif
#ifdef EBADSLT
    RAMPARO_ERRNO(EBADSLT),
#endif
#ifdef EBFONT
    RAMPARO_ERRNO(EBFONT),
#endif
#ifdef ENOSTR
    RAMPARO_ERRNO(ENOSTR),
#endif
#ifdef ENODATA
    RAMPARO_ERRNO(ENODATA),
#endif
#ifdef ETIME
    RAMPARO_ERRNO(ETIME),
#endif
#ifdef ENOSR
    RAMPARO_ERRNO(ENOSR),
#endif
#ifdef ENONET
    RAMPARO_ERRNO(ENONET),
#endif
#ifdef ENOPKG
    RAMPARO_ERRNO(ENOPKG),
#endif
#ifdef EREMOTE
    RAMPARO_ERRNO(EREMOTE),
#endif
    RAMPARO_ERRNO(ENOLINK),
#ifdef EADV
    RAMPARO_ERRNO(EADV),
#endif
#ifdef ESRMNT
    RAMPARO_ERRNO(ESRMNT),
#endif
#ifdef ECOMM
    RAMPARO_ERRNO(ECOMM),
#endif
    RAMPARO_ERRNO(EPROTO),
    RAMPARO_ERRNO(EMULTIHOP),
#ifdef EDOTDOT
    RAMPARO_ERRNO(EDOTDOT),
#endif
    RAMPARO_ERRNO(EBADMSG),
    RAMPARO_ERRNO(EOVERFLOW),
#ifdef ENOTUNIQ
    RAMPARO_ERRNO(ENOTUNIQ),
#endif
#ifdef EBADFD
    RAMPARO_ERRNO(EBADFD),
#endif
#ifdef EREMCHG
    RAMPARO_ERRNO(EREMCHG),
#endif
#ifdef ELIBACC
    RAMPARO_ERRNO(ELIBACC),
#endif
#ifdef ELIBBAD
    RAMPARO_ERRNO(ELIBBAD),
#endif
#ifdef ELIBSCN
    RAMPARO_ERRNO(ELIBSCN),
#endif
#ifdef ELIBMAX
    RAMPARO_ERRNO(ELIBMAX),
#endif
#ifdef ELIBEXEC
    RAMPARO_ERRNO(ELIBEXEC),
#endif
    RAMPARO_ERRNO(EILSEQ),
#ifdef ERESTART
    RAMPARO_ERRNO(ERESTART),
#endif
#ifdef ESTRPIPE
    RAMPARO_ERRNO(ESTRPIPE),
#endif
#ifdef EUSERS
    RAMPARO_ERRNO(EUSERS),
#endif
    RAMPARO_ERRNO(ENOTSOCK),
    RAMPARO_ERRNO(EDESTADDRREQ),
    RAMPARO_ERRNO(EMSGSIZE),
    RAMPARO_ERRNO(EPROTOTYPE),
    RAMPARO_ERRNO(ENOPROTOOPT),
    RAMPARO_ERRNO(EPROTONOSUPPORT),
#ifdef ESOCKTNOSUPPORT
    RAMPARO_ERRNO(ESOCKTNOSUPPORT),
#endif
    RAMPARO_ERRNO(EOPNOTSUPP),
#ifdef EPFNOSUPPORT
    RAMPARO_ERRNO(EPFNOSUPPORT),
#endif
    RAMPARO_ERRNO(EAFNOSUPPORT),
    RAMPARO_ERRNO(EADDRINUSE),
    RAMPARO_ERRNO(EADDRNOTAVAIL),
    RAMPARO_ERRNO(ENETDOWN),
    RAMPARO_ERRNO(ENETUNREACH),
    RAMPARO_ERRNO(ENETRESET),
    RAMPARO_ERRNO(ECONNABORTED),
    RAMPARO_ERRNO(ECONNRESET),
    RAMPARO_ERRNO(ENOBUFS),
    RAMPARO_ERRNO(EISCONN),
    RAMPARO_ERRNO(ENOTCONN),
#ifdef ESHUTDOWN
    RAMPARO_ERRNO(ESHUTDOWN),
#endif
#ifdef ETOOMANYREFS
    RAMPARO_ERRNO(ETOOMANYREFS),
#endif
    RAMPARO_ERRNO(ETIMEDOUT),
    RAMPARO_ERRNO(ECONNREFUSED),
#ifdef EHOSTDOWN
    RAMPARO_ERRNO(EHOSTDOWN),
#endif
    RAMPARO_ERRNO(EHOSTUNREACH),
    RAMPARO_ERRNO(EALREADY),
    RAMPARO_ERRNO(EINPROGRESS),
    RAMPARO_ERRNO(ESTALE),
#ifdef EUCLEAN
    RAMPARO_ERRNO(EUCLEAN),
#endif
#ifdef ENOTNAM
    RAMPARO_ERRNO(ENOTNAM),
#endif
#ifdef ENAVAIL
    RAMPARO_ERRNO(ENAVAIL),
#endif
#ifdef EISNAM
    RAMPARO_ERRNO(EISNAM),
#endif
#ifdef EREMOTEIO
    RAMPARO_ERRNO(EREMOTEIO),
#endif
    RAMPARO_ERRNO(EDQUOT),
#ifdef ENOMEDIUM
    RAMPARO_ERRNO(ENOMEDIUM),
#endif
#ifdef EMEDIUMTYPE
    RAMPARO_ERRNO(EMEDIUMTYPE),
#endif
    RAMPARO_ERRNO(ECANCELED),
#ifdef ENOKEY
    RAMPARO_ERRNO(ENOKEY),
#endif
#ifdef EKEYEXPIRED
    RAMPARO_ERRNO(EKEYEXPIRED),
#endif
#ifdef EKEYREVOKED
    RAMPARO_ERRNO(EKEYREVOKED),
#endif
#ifdef EKEYREJECTED
    RAMPARO_ERRNO(EKEYREJECTED),
#endif
    RAMPARO_ERRNO(EOWNERDEAD),
    RAMPARO_ERRNO(ENOTRECOVERABLE),
#ifdef ERFKILL
    RAMPARO_ERRNO(ERFKILL),
#endif
#ifdef EHWPOISON
    RAMPARO_ERRNO(EHWPOISON),
#endif
    // Other names of the same errors on this system; where they are
    // errors of their own, they are named too. The first name found wins.
    RAMPARO_ERRNO(EWOULDBLOCK),
    RAMPARO_ERRNO(ENOTSUP),
#ifdef EDEADLOCK
    RAMPARO_ERRNO(EDEADLOCK),
#endif
};
#undef RAMPARO_ERRNO

}  // namespace

// ENOENT from kCreate meets the kCreate row first and gives kPathNotFound, since a missing file is
// no obstacle to making it; from kOpen it passes that row and gives kNotFound. EACCES from kLock
// means a held lock, as POSIX lets fcntl report a conflict that way, and kAccessDenied from other
// calls. Call this only after a failure: 0 matches no row and would come back as kOther, not as
// kNone.
IoStatus OsErrorStatus(long error, OsCall call) {
  // Errno values are small, so narrowing to the 32 bits of IoStatus loses nothing.
  const auto code = static_cast<int32_t>(error);
  for (const ErrnoFault& entry : kErrnoTable)
    if (entry.error == error &&
        (entry.call == call || entry.call == OsCall::kAny))
      return IoStatus(entry.fault, code);
  // No row matched, as for EINTR or ELOOP. The code still travels with the status, so a message
  // can name what the table does not sort.
  return IoStatus(IoFault::kOther, code);
}

OsErrorWords DescribeOsError(int32_t error) {
  OsErrorWords words;
  for (const ErrnoName& entry : kErrnoNames)
    if (entry.error == error) {
      words.name = entry.name;
      // Stopping here keeps the first name: on Linux EAGAIN and EWOULDBLOCK are both 11, and
      // without the break the later alias would replace the earlier one.
      break;
    }
  // No entry has an empty name, so an empty one means the search found nothing: 9999 would read
  // "errno 9999". The 0 of a status whose fault the platform found itself would read "errno 0",
  // which tells a user nothing.
  if (words.name.empty()) words.name = "errno " + std::to_string(error);
  // This text is the C library's and can differ between systems and locales; the name above stays
  // the same wherever the errno exists.
  words.text = strerror(error);
  return words;
}

}  // namespace ramparo
