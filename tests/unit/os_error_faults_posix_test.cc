// From errno to the error number a report shows: the POSIX table and the
// step-dependent reading of its faults, together.
#include <errno.h>
#include <string.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/os_error_faults.h"
#include "tool/report/file_error_codes.h"

namespace ramparo {
namespace {

// One errno with the circumstances it arises in. The same errno appears on several rows, because
// the call and the step can both change the number reported.
struct ErrnoCase {
  const char* name;
  int error;
  // The call that failed, which OsErrorStatus needs to pick the fault. EINVAL from kAny leads to
  // 63 at a write, while EINVAL from kSync is read as not supported.
  OsCall call;
  // What was being done with the file, used when the fault is turned into a number. ENOSPC gives
  // 67 at kCreate but 61 at kWrite.
  FileStep step;
  int number;
};

// The rows under #ifdef are there only where errno.h defines those errors, so the table's length
// differs between systems.
const ErrnoCase kErrnoCases[] = {
    {"NotADirectoryOnThePath", ENOTDIR, OsCall::kOpen, FileStep::kOpen,
     76},
    {"ReadOnlyFileSystem", EROFS, OsCall::kOpen, FileStep::kOpen, 70},
    {"AccessRefused", EACCES, OsCall::kOpen, FileStep::kOpen, 75},
    {"ProgramBusy", ETXTBSY, OsCall::kOpen, FileStep::kOpen, 70},
    {"Missing", ENOENT, OsCall::kOpen, FileStep::kOpen, 53},
    {"MissingDirectory", ENOENT, OsCall::kAny, FileStep::kEnterDirectory, 76},
    {"DirectoryInItsPlace", EISDIR, OsCall::kOpen, FileStep::kOpen, 75},
    {"FifoOrSocket", ENXIO, OsCall::kOpen, FileStep::kOpen, 75},
    {"NoFreeDescriptor", EMFILE, OsCall::kOpen, FileStep::kOpen, 67},
    {"NoFreeFile", ENFILE, OsCall::kOpen, FileStep::kOpen, 67},
    {"NoFreeDescriptorForAFolder", EMFILE, OsCall::kAny,
     FileStep::kEnterDirectory, 67},
    {"NoFreeDescriptorForTheJournal", EMFILE, OsCall::kCreate,
     FileStep::kCreate, 67},
    {"NoMemoryForAFolder", ENOMEM, OsCall::kAny, FileStep::kEnterDirectory,
     7},
    {"NoMemory", ENOMEM, OsCall::kOpen, FileStep::kOpen, 7},
    {"NoRoomToCreate", ENOSPC, OsCall::kCreate, FileStep::kCreate, 67},
    {"CreateInAGoneDirectory", ENOENT, OsCall::kCreate, FileStep::kCreate,
     76},
    {"DiskFull", ENOSPC, OsCall::kAny, FileStep::kWrite, 61},
    {"QuotaFull", EDQUOT, OsCall::kAny, FileStep::kWrite, 61},
    {"SizeLimit", EFBIG, OsCall::kReserve, FileStep::kWrite, 61},
    {"DeviceError", EIO, OsCall::kAny, FileStep::kWrite, 57},
    {"DeviceErrorAtTheFlush", EIO, OsCall::kSync, FileStep::kWrite, 57},
    {"DeviceErrorAtTheClose", EIO, OsCall::kAny, FileStep::kClose, 57},
    {"NoSuchUnit", ENXIO, OsCall::kAny, FileStep::kWrite, 68},
    {"NoSuchDevice", ENODEV, OsCall::kAny, FileStep::kWrite, 68},
    {"BadOffset", EINVAL, OsCall::kAny, FileStep::kWrite, 63},
    {"OffsetTooLarge", EOVERFLOW, OsCall::kAny, FileStep::kWrite, 63},
    {"NotSeekable", ESPIPE, OsCall::kAny, FileStep::kWrite, 63},
    {"LockHeld", EAGAIN, OsCall::kLock, FileStep::kWrite, 70},
    {"LockHeldElsewhereSaysAccess", EACCES, OsCall::kLock,
     FileStep::kWrite, 70},
    {"WriteToReadOnlyDescriptor", EBADF, OsCall::kAny, FileStep::kWrite,
     75},
    {"UnknownError", ENOSYS, OsCall::kSync, FileStep::kWrite, 75},
#ifdef ENOMEDIUM
    {"NoMedium", ENOMEDIUM, OsCall::kAny, FileStep::kWrite, 71},
#endif
#ifdef EMEDIUMTYPE
    {"WrongMedium", EMEDIUMTYPE, OsCall::kAny, FileStep::kWrite, 72},
#endif
};

TEST(PosixErrorTableTest, EachErrnoGivesItsErrorNumber) {
  // Runs both stages in a row: errno and call give a fault, then fault and step give the number.
  // All rows share one test, so the name is added to a failure to tell which row it was.
  for (const ErrnoCase& c : kErrnoCases)
    EXPECT_EQ(ErrorCodeFor(OsErrorStatus(c.error, c.call).fault, c.step),
              c.number)
        << c.name;
}

// Stops at the fault, before any step is applied, since kNotSupported is what a caller would act
// on here.
TEST(PosixErrorTableTest, WhatTheFileSystemDoesNotGive) {
  // A file system without space reservation or flushing is used as it is;
  // one without record locks ends the run (the tool's own rule).
  EXPECT_EQ(OsErrorStatus(ENOLCK, OsCall::kLock), IoFault::kNotSupported);
  EXPECT_EQ(OsErrorStatus(EOPNOTSUPP, OsCall::kReserve),
            IoFault::kNotSupported);
  // Only the call makes this a lack of support; the errno alone would not tell it from a bad
  // offset.
  EXPECT_EQ(OsErrorStatus(EINVAL, OsCall::kSync), IoFault::kNotSupported);
}

struct NameCase {
  int error;
  const char* name;
};

/// The names a lock's refusal meets, the first of two names of one error,
/// a closed pipe's and a full disk's, and the longest names, whole.
const NameCase kNameCases[] = {
    {EDEADLK, "EDEADLK"}, {ENOLCK, "ENOLCK"},   {EAGAIN, "EAGAIN"},
    {EINVAL, "EINVAL"},   {EOPNOTSUPP, "EOPNOTSUPP"}, {EIO, "EIO"},
    {EPIPE, "EPIPE"},     {ESPIPE, "ESPIPE"},   {ENOSPC, "ENOSPC"},
    {ENOTRECOVERABLE, "ENOTRECOVERABLE"},
    {EPROTONOSUPPORT, "EPROTONOSUPPORT"},
};

// Some systems give one number two names, as Linux does with EAGAIN and EWOULDBLOCK. The table
// fixes which of the two is shown.
TEST(PosixErrorNamesTest, NamesEachErrorByItsFirstName) {
  for (const NameCase& c : kNameCases)
    EXPECT_EQ(DescribeOsError(c.error).name, c.name) << c.error;
}

// Asks the system itself which errors it knows, so the check needs no list of its own and also
// covers errors that only some systems have.
TEST(PosixErrorNamesTest, NoErrorThisSystemKnowsIsShownAsANumber) {
  int known = 0;
  for (int error = 1; error < 4096; ++error) {
    // Copied at once, as a later strerror call may overwrite the text it returned.
    const std::string text = strerror(error);
    if (text.starts_with("Unknown error")) continue;
    ++known;
    // The fallback form "errno 4000" fails both conditions: it starts with a small letter and
    // holds a blank.
    EXPECT_THAT(DescribeOsError(error).name,
                ::testing::AllOf(::testing::StartsWith("E"),
                                 ::testing::Not(::testing::HasSubstr(" "))))
        << error << ": " << text;
  }
  // Keeps the test from passing emptily. If the filter above skipped every number, no name would
  // have been checked at all.
  EXPECT_GT(known, 30);
}

TEST(PosixErrorNamesTest, AnErrorWithNoNameIsShownAsItsNumber) {
  // 4000 lies inside the range the loop above walks, but is expected to have no name.
  EXPECT_EQ(DescribeOsError(4000).name, "errno 4000");
}

}  // namespace
}  // namespace ramparo
