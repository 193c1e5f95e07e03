/*
 * Maps a fault of the file system, and for two of the faults also the operation that met it, to
 * one error number. It keeps no state, and a fault without a number of its own ends as
 * kPathFileAccessError.
 */
#include "tool/file_error_codes.h"

namespace ramparo {

ErrorCode ErrorCodeFor(IoFault fault, FileOperation operation) {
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
      return kDeviceIoError;
    case IoFault::kNoMemory:
      return kOutOfMemory;
    case IoFault::kPathNotFound:
      return kPathNotFound;
    case IoFault::kBadOffset:
      return kBadRecordNumber;
    case IoFault::kNoSpace:
      // The operation decides here: a create gives kTooManyFiles, a transfer or a close kDiskFull,
      // and any other operation kPathFileAccessError.
      if (operation == FileOperation::kCreate) return kTooManyFiles;
      return operation == FileOperation::kTransfer ||
                     operation == FileOperation::kClose
                 ? kDiskFull
                 : kPathFileAccessError;
    case IoFault::kNotFound:
      if (operation == FileOperation::kOpen) return kFileNotFound;
      return operation == FileOperation::kDirectory ? kPathNotFound
                                                    : kPathFileAccessError;
    // Listed rather than left to a default, so that a compiler's switch warning can point out a
    // new IoFault.
    case IoFault::kNone:
    case IoFault::kAccessDenied:
    case IoFault::kIsDirectory:
    case IoFault::kNotRegularFile:
    case IoFault::kTooManyHandles:
    case IoFault::kNotSupported:
    case IoFault::kOther:
      break;
  }
  return kPathFileAccessError;
}

}  // namespace ramparo
