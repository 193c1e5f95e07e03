/*
 * Turns a file system fault, the step it was met at and what it was met on into one error number.
 * ErrorCodeFor settles the working directory first, then the faults that mean the same at every
 * step, and uses the kind from KindOf just for a full medium or a missing file. WriteStatus
 * supplies a fault where the system gave none: its kNoSpace, passed on with a write step, comes
 * out as kDiskFull.
 */
#include "tool/report/file_error_codes.h"

namespace ramparo {

namespace {

/// The steps as the error numbers tell them apart.
enum class Kind { kDirectory, kOpen, kCreate, kTransfer };

Kind KindOf(FileStep step) {
  switch (step) {
    case FileStep::kEnterDirectory:
      return Kind::kDirectory;
    case FileStep::kOpen:
    case FileStep::kOpenForWriting:
    case FileStep::kOpenForReading:
      return Kind::kOpen;
    case FileStep::kCreate:
      return Kind::kCreate;
    // Reads, writes, locks, syncs, status calls and closes share this kind, and so would a new
    // step without a case of its own.
    default:
      return Kind::kTransfer;
  }
}

}  // namespace

ErrorCode ErrorCodeFor(IoFault fault, FileStep step, FaultSubject subject) {
  // Short of memory or of handles, the directory may well be there still.
  if (subject == FaultSubject::kWorkingDirectory &&
      fault != IoFault::kNoMemory && fault != IoFault::kTooManyHandles)
    return kDeviceUnavailable;
  const Kind kind = KindOf(step);
  switch (fault) {
    case IoFault::kSharingViolation:
    case IoFault::kWriteProtected:
      return kPermissionDenied;
    case IoFault::kNotReady:
      return kDiskNotReady;
    case IoFault::kMediaError:
      return kDiskMediaError;
    case IoFault::kWriteFault:
      return kDeviceFault;
    case IoFault::kNoDevice:
      return kDeviceUnavailable;
    case IoFault::kDeviceError:
    case IoFault::kOverlongTransfer:
      return kDeviceIoError;
    case IoFault::kNoMemory:
      return kOutOfMemory;
    case IoFault::kTooManyHandles:
      return kTooManyFiles;
    case IoFault::kPathNotFound:
      return kPathNotFound;
    case IoFault::kBadOffset:
      return kBadRecordNumber;
    case IoFault::kNoSpace:
      // No room while creating gives kTooManyFiles; the next line keeps kDiskFull for transfers
      // alone.
      if (kind == Kind::kCreate) return kTooManyFiles;
      return kind == Kind::kTransfer ? kDiskFull : kPathFileAccessError;
    case IoFault::kNotFound:
      if (kind == Kind::kOpen) return kFileNotFound;
      return kind == Kind::kDirectory ? kPathNotFound : kPathFileAccessError;
    // kNone gets an error number too, so the result means something only after a failure.
    case IoFault::kNone:
    case IoFault::kAccessDenied:
    case IoFault::kIsDirectory:
    case IoFault::kNotRegularFile:
    case IoFault::kNotSupported:
    case IoFault::kDanglingLink:
    case IoFault::kUntrustedLink:
    case IoFault::kOther:
      break;
  }
  return kPathFileAccessError;
}

IoStatus WriteStatus(IoStatus status, std::size_t done, std::size_t count) {
  // A fault already in the status wins over the count; an ok write of 100 out of 128 bytes becomes
  // kNoSpace.
  if (status.ok() && done != count) return IoStatus(IoFault::kNoSpace);
  return status;
}

}  // namespace ramparo
