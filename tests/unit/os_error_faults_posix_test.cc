// From errno to the error number a report shows: the POSIX table and the
// step-dependent reading of its faults, together.
#include <errno.h>

#include <gtest/gtest.h>

#include "platform/os_error_faults.h"
#include "tool/file_error_codes.h"

namespace ramparo {
namespace {

struct ErrnoCase {
  const char* name;
  int error;
  OsCall call;
  FileOperation operation;
  int number;
};

const ErrnoCase kErrnoCases[] = {
    {"NotADirectoryOnThePath", ENOTDIR, OsCall::kOpen, FileOperation::kOpen,
     76},
    {"ReadOnlyFileSystem", EROFS, OsCall::kOpen, FileOperation::kOpen, 70},
    {"AccessRefused", EACCES, OsCall::kOpen, FileOperation::kOpen, 75},
    {"ProgramBusy", ETXTBSY, OsCall::kOpen, FileOperation::kOpen, 70},
    {"Missing", ENOENT, OsCall::kOpen, FileOperation::kOpen, 53},
    {"MissingDirectory", ENOENT, OsCall::kAny, FileOperation::kDirectory, 76},
    {"DirectoryInItsPlace", EISDIR, OsCall::kOpen, FileOperation::kOpen, 75},
    {"FifoOrSocket", ENXIO, OsCall::kOpen, FileOperation::kOpen, 75},
    {"NoFreeDescriptor", EMFILE, OsCall::kOpen, FileOperation::kOpen, 75},
    {"NoFreeFile", ENFILE, OsCall::kOpen, FileOperation::kOpen, 75},
    {"NoMemory", ENOMEM, OsCall::kOpen, FileOperation::kOpen, 7},
    {"NoRoomToCreate", ENOSPC, OsCall::kCreate, FileOperation::kCreate, 67},
    {"CreateInAGoneDirectory", ENOENT, OsCall::kCreate, FileOperation::kCreate,
     76},
    {"DiskFull", ENOSPC, OsCall::kAny, FileOperation::kTransfer, 61},
    {"QuotaFull", EDQUOT, OsCall::kAny, FileOperation::kTransfer, 61},
    {"SizeLimit", EFBIG, OsCall::kReserve, FileOperation::kTransfer, 61},
    {"DeviceError", EIO, OsCall::kAny, FileOperation::kTransfer, 57},
    {"DeviceErrorAtTheFlush", EIO, OsCall::kSync, FileOperation::kTransfer, 57},
    {"DeviceErrorAtTheClose", EIO, OsCall::kAny, FileOperation::kClose, 57},
    {"NoSuchUnit", ENXIO, OsCall::kAny, FileOperation::kTransfer, 68},
    {"NoSuchDevice", ENODEV, OsCall::kAny, FileOperation::kTransfer, 68},
    {"BadOffset", EINVAL, OsCall::kAny, FileOperation::kTransfer, 63},
    {"OffsetTooLarge", EOVERFLOW, OsCall::kAny, FileOperation::kTransfer, 63},
    {"NotSeekable", ESPIPE, OsCall::kAny, FileOperation::kTransfer, 63},
    {"LockHeld", EAGAIN, OsCall::kLock, FileOperation::kTransfer, 70},
    {"LockHeldElsewhereSaysAccess", EACCES, OsCall::kLock,
     FileOperation::kTransfer, 70},
    {"WriteToReadOnlyDescriptor", EBADF, OsCall::kAny, FileOperation::kTransfer,
     75},
    {"UnknownError", ENOSYS, OsCall::kSync, FileOperation::kTransfer, 75},
#ifdef ENOMEDIUM
    {"NoMedium", ENOMEDIUM, OsCall::kAny, FileOperation::kTransfer, 71},
#endif
#ifdef EMEDIUMTYPE
    {"WrongMedium", EMEDIUMTYPE, OsCall::kAny, FileOperation::kTransfer, 72},
#endif
};

TEST(PosixErrorTableTest, EachErrnoGivesItsErrorNumber) {
  for (const ErrnoCase& c : kErrnoCases)
    EXPECT_EQ(ErrorCodeFor(FaultFromOsError(c.error, c.call), c.operation),
              c.number)
        << c.name;
}

TEST(PosixErrorTableTest, WhatIsNoFailureAtAll) {
  // A file system without locks, space reservation or flushing is used
  // as it is.
  EXPECT_EQ(FaultFromOsError(ENOLCK, OsCall::kLock), IoFault::kNotSupported);
  EXPECT_EQ(FaultFromOsError(EOPNOTSUPP, OsCall::kReserve),
            IoFault::kNotSupported);
  EXPECT_EQ(FaultFromOsError(EINVAL, OsCall::kSync), IoFault::kNotSupported);
}

}  // namespace
}  // namespace ramparo
