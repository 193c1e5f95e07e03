// From a Windows error to the error number a report shows: the Windows
// table and the step-dependent reading of its faults, together.
#include <gtest/gtest.h>

#include "platform/os_error_faults.h"
#include "platform/windows_api.h"
#include "tool/report/file_error_codes.h"

#ifndef ERROR_DISK_QUOTA_EXCEEDED
// Stands in where the Windows headers do not define this name, so that the QuotaFull row below
// still compiles. The L suffix keeps the value a long, like WinErrorCase::error.
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

namespace ramparo {
namespace {

// One row of the table below. The rows are filled by position, so a field that is moved or added
// here has to be moved or added in each row too.
struct WinErrorCase {
  const char* name;
  long error;
  // Handed to OsErrorStatus with the error, because the call can change the reading:
  // ERROR_NOT_SUPPORTED ends as 75 under kAny, but is no failure at all for the calls in the
  // second test.
  OsCall call;
  // Used in the second stage, where ErrorCodeFor turns the fault into a number. ERROR_DISK_FULL is
  // expected as 67 at kCreate and as 61 at kWrite.
  FileStep step;
  int number;
};

// Several errors share a number: a bad checksum, a read fault, a general failure and a device
// error all give 57. Errors without a more exact meaning, such as ERROR_INVALID_PARAMETER, are
// expected to give 75, the same as refused access.
const WinErrorCase kWinErrorCases[] = {
    {"Missing", ERROR_FILE_NOT_FOUND, OsCall::kOpen, FileStep::kOpen, 53},
    {"MissingDirectoryOnThePath", ERROR_PATH_NOT_FOUND, OsCall::kOpen,
     FileStep::kOpen, 76},
    {"CreateInAGoneDirectory", ERROR_PATH_NOT_FOUND, OsCall::kCreate,
     FileStep::kCreate, 76},
    {"HeldUnshared", ERROR_SHARING_VIOLATION, OsCall::kOpen,
     FileStep::kOpen, 70},
    {"AccessRefused", ERROR_ACCESS_DENIED, OsCall::kOpen, FileStep::kOpen,
     75},
    {"WriteProtected", ERROR_WRITE_PROTECT, OsCall::kAny,
     FileStep::kWrite, 70},
    {"NotReady", ERROR_NOT_READY, OsCall::kOpen, FileStep::kOpen, 71},
    {"NoMedium", ERROR_NO_MEDIA_IN_DRIVE, OsCall::kOpen, FileStep::kOpen,
     71},
    {"UnrecognisedMedium", ERROR_UNRECOGNIZED_MEDIA, OsCall::kOpen,
     FileStep::kOpen, 72},
    {"SectorNotFound", ERROR_SECTOR_NOT_FOUND, OsCall::kAny,
     FileStep::kWrite, 72},
    {"NoSuchDrive", ERROR_INVALID_DRIVE, OsCall::kOpen, FileStep::kOpen,
     68},
    {"NoSuchShare", ERROR_BAD_NET_NAME, OsCall::kAny, FileStep::kEnterDirectory,
     68},
    {"NoSuchServer", ERROR_BAD_NETPATH, OsCall::kAny, FileStep::kEnterDirectory,
     68},
    {"NoFreeHandle", ERROR_TOO_MANY_OPEN_FILES, OsCall::kOpen,
     FileStep::kOpen, 67},
    {"NoMemory", ERROR_NOT_ENOUGH_MEMORY, OsCall::kOpen, FileStep::kOpen,
     7},
    {"OutOfMemory", ERROR_OUTOFMEMORY, OsCall::kAny, FileStep::kWrite,
     7},
    {"NoRoomToCreate", ERROR_DISK_FULL, OsCall::kCreate, FileStep::kCreate,
     67},
    {"DiskFull", ERROR_DISK_FULL, OsCall::kAny, FileStep::kWrite, 61},
    {"DiskFullAtTheReservation", ERROR_DISK_FULL, OsCall::kReserve,
     FileStep::kWrite, 61},
    {"HandleDiskFull", ERROR_HANDLE_DISK_FULL, OsCall::kAny,
     FileStep::kWrite, 61},
    {"QuotaFull", ERROR_DISK_QUOTA_EXCEEDED, OsCall::kAny,
     FileStep::kWrite, 61},
    {"SizeLimit", ERROR_FILE_TOO_LARGE, OsCall::kReserve,
     FileStep::kWrite, 61},
    {"WriteFault", ERROR_WRITE_FAULT, OsCall::kAny, FileStep::kWrite,
     25},
    {"ChecksumError", ERROR_CRC, OsCall::kAny, FileStep::kWrite, 57},
    {"ReadFault", ERROR_READ_FAULT, OsCall::kAny, FileStep::kWrite, 57},
    {"DeviceFailure", ERROR_GEN_FAILURE, OsCall::kSync,
     FileStep::kWrite, 57},
    {"DeviceErrorAtTheClose", ERROR_IO_DEVICE, OsCall::kAny,
     FileStep::kClose, 57},
    {"NegativeSeek", ERROR_NEGATIVE_SEEK, OsCall::kAny,
     FileStep::kWrite, 63},
    {"LockHeld", ERROR_LOCK_VIOLATION, OsCall::kLock, FileStep::kWrite,
     70},
    {"WriteToReadOnlyHandle", ERROR_ACCESS_DENIED, OsCall::kAny,
     FileStep::kWrite, 75},
    // Not a lock, reservation or flush: a refusal like any other.
    {"NotSupportedElsewhere", ERROR_NOT_SUPPORTED, OsCall::kAny,
     FileStep::kWrite, 75},
    {"UnknownError", ERROR_INVALID_PARAMETER, OsCall::kAny,
     FileStep::kWrite, 75},
    {"UnknownErrorAtOpen", ERROR_BAD_PATHNAME, OsCall::kOpen,
     FileStep::kOpen, 75},
};

// Chains both stages for each row: error and call give a fault, then fault and step give the
// number. EXPECT_EQ lets the loop go on after a mismatch, and the row's name in the message tells
// which one failed.
TEST(Win32ErrorTableTest, EachErrorGivesItsErrorNumber) {
  for (const WinErrorCase& c : kWinErrorCases)
    EXPECT_EQ(ErrorCodeFor(OsErrorStatus(c.error, c.call).fault, c.step),
              c.number)
        << c.name;
}

TEST(Win32ErrorTableTest, WhatIsNoFailureAtAll) {
  // A file system without locks, space reservation or flushing is used
  // as it is.
  for (OsCall call : {OsCall::kLock, OsCall::kReserve, OsCall::kSync}) {
    // Both macros are long constants, so the list deduces to long without a cast. Three calls with
    // two errors make six pairs, and the message names the pair that fails.
    for (long error : {ERROR_NOT_SUPPORTED, ERROR_INVALID_FUNCTION})
      EXPECT_EQ(OsErrorStatus(error, call), IoFault::kNotSupported)
          << "call " << static_cast<int>(call) << " error " << error;
  }
}

}  // namespace
}  // namespace ramparo
