/*
 * Sorts a Windows error into a fault and, apart from that, finds its symbolic name and the
 * system's own sentence for it. Sorting scans kWinErrorTable with the failed call and keeps the
 * raw error in the status, from which the wording can start later. Wording scans kWinErrorNames,
 * then asks FormatMessageA and trims the answer. The system header has to come before the
 * ERROR_DISK_QUOTA_EXCEEDED test, so that an SDK's own definition is kept.
 */
#include "platform/os_error_faults.h"

#include "platform/windows_api.h"

// Not in every SDK: a storage quota refused the operation.
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

#include <array>
#include <string>
#include <string_view>
#include <string_view>

namespace ramparo {

namespace {

struct WinErrorFault {
  DWORD error;
  // kLock, kReserve and kSync have entries of their own; an error met by kOpen or kCreate is
  // sorted by the kAny entries.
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
    WinErrorFault{ERROR_CALL_NOT_IMPLEMENTED, OsCall::kReserve,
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

// A name needs no fault to go with it: ERROR_FILE_EXISTS and ERROR_INVALID_PARAMETER are listed
// here but not in kWinErrorTable, so they sort as kOther.
struct WinErrorName {
  DWORD error;
  std::string_view name;
};

// #e is the argument's spelling, taken before the constant expands, so ERROR_CRC gives its value
// and "ERROR_CRC". The quota error keeps its name in the same way, whether the SDK or the fallback
// above defines it.
#define RAMPARO_WIN_ERROR(e) WinErrorName{e, #e}
/// The names the messages give, for every error a file operation may meet.
const std::array kWinErrorNames = {
    RAMPARO_WIN_ERROR(ERROR_INVALID_FUNCTION),
    RAMPARO_WIN_ERROR(ERROR_FILE_NOT_FOUND),
    RAMPARO_WIN_ERROR(ERROR_PATH_NOT_FOUND),
    RAMPARO_WIN_ERROR(ERROR_TOO_MANY_OPEN_FILES),
    RAMPARO_WIN_ERROR(ERROR_ACCESS_DENIED),
    RAMPARO_WIN_ERROR(ERROR_INVALID_HANDLE),
    RAMPARO_WIN_ERROR(ERROR_NOT_ENOUGH_MEMORY),
    RAMPARO_WIN_ERROR(ERROR_OUTOFMEMORY),
    RAMPARO_WIN_ERROR(ERROR_INVALID_DRIVE),
    RAMPARO_WIN_ERROR(ERROR_WRITE_PROTECT),
    RAMPARO_WIN_ERROR(ERROR_BAD_UNIT),
    RAMPARO_WIN_ERROR(ERROR_NOT_READY),
    RAMPARO_WIN_ERROR(ERROR_CRC),
    RAMPARO_WIN_ERROR(ERROR_SEEK),
    RAMPARO_WIN_ERROR(ERROR_NOT_DOS_DISK),
    RAMPARO_WIN_ERROR(ERROR_SECTOR_NOT_FOUND),
    RAMPARO_WIN_ERROR(ERROR_WRITE_FAULT),
    RAMPARO_WIN_ERROR(ERROR_READ_FAULT),
    RAMPARO_WIN_ERROR(ERROR_GEN_FAILURE),
    RAMPARO_WIN_ERROR(ERROR_SHARING_VIOLATION),
    RAMPARO_WIN_ERROR(ERROR_LOCK_VIOLATION),
    RAMPARO_WIN_ERROR(ERROR_WRONG_DISK),
    RAMPARO_WIN_ERROR(ERROR_HANDLE_EOF),
    RAMPARO_WIN_ERROR(ERROR_HANDLE_DISK_FULL),
    RAMPARO_WIN_ERROR(ERROR_NOT_SUPPORTED),
    RAMPARO_WIN_ERROR(ERROR_BAD_NETPATH),
    RAMPARO_WIN_ERROR(ERROR_DEV_NOT_EXIST),
    RAMPARO_WIN_ERROR(ERROR_BAD_NET_NAME),
    RAMPARO_WIN_ERROR(ERROR_FILE_EXISTS),
    RAMPARO_WIN_ERROR(ERROR_INVALID_PARAMETER),
    RAMPARO_WIN_ERROR(ERROR_CALL_NOT_IMPLEMENTED),
    RAMPARO_WIN_ERROR(ERROR_DISK_FULL),
    RAMPARO_WIN_ERROR(ERROR_INVALID_NAME),
    RAMPARO_WIN_ERROR(ERROR_NEGATIVE_SEEK),
    RAMPARO_WIN_ERROR(ERROR_DIRECTORY),
    RAMPARO_WIN_ERROR(ERROR_BAD_PATHNAME),
    RAMPARO_WIN_ERROR(ERROR_FILENAME_EXCED_RANGE),
    RAMPARO_WIN_ERROR(ERROR_FILE_TOO_LARGE),
    RAMPARO_WIN_ERROR(ERROR_IO_DEVICE),
    RAMPARO_WIN_ERROR(ERROR_NO_MEDIA_IN_DRIVE),
    RAMPARO_WIN_ERROR(ERROR_UNRECOGNIZED_MEDIA),
    RAMPARO_WIN_ERROR(ERROR_UNRECOGNIZED_VOLUME),
    RAMPARO_WIN_ERROR(ERROR_DISK_QUOTA_EXCEEDED),
};
#undef RAMPARO_WIN_ERROR

}  // namespace

IoStatus OsErrorStatus(long error, OsCall call) {
  const auto code = static_cast<int32_t>(error);
  // Stops at the first match, so call-specific entries must stay above the kAny ones.
  // ERROR_NOT_SUPPORTED from kLock gives kNotSupported; from kOpen it finds no entry, as it has
  // none under kAny, and ends as kOther. The cast to long keeps both sides of the comparison
  // signed.
  for (const WinErrorFault& entry : kWinErrorTable)
    if (static_cast<long>(entry.error) == error &&
        (entry.call == call || entry.call == OsCall::kAny))
      return IoStatus(entry.fault, code);
  return IoStatus(IoFault::kOther, code);
}

OsErrorWords DescribeOsError(int32_t error) {
  OsErrorWords words;
  // Back to the unsigned form that the table and the API use. The bits stay the same: -1 is looked
  // up as 0xFFFFFFFF, while the fallback words below still write it as -1.
  const auto code = static_cast<DWORD>(error);
  for (const WinErrorName& entry : kWinErrorNames)
    if (entry.error == code) words.name = entry.name;
  if (words.name.empty()) words.name = "error " + std::to_string(error);
  char text[512] = {};
  // In English, as the rest of the messages are, where Windows has it.
  DWORD n = 0;
  // Language 0 leaves the choice to the system's own search order. Both elements are made DWORDs
  // because a braced list in a range-for must have a single type.
  for (const DWORD language :
       {static_cast<DWORD>(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
        DWORD{0}}) {
    // System messages can hold inserts such as %1, and no arguments are passed to fill them;
    // IGNORE_INSERTS leaves them in the text as they are. The result is 0 on failure, which
    // includes a message too long for the buffer.
    n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, language, text, sizeof text, nullptr);
    if (n > 0) break;
  }
  // n leaves out the terminating NUL, and is 0 when both languages failed. "Access is denied."
  // followed by CR and LF loses three characters in the loop below.
  words.text.assign(text, n);
  // One line, as strerror gives: no line end, no full stop.
  while (!words.text.empty() &&
         (words.text.back() == '\n' || words.text.back() == '\r' ||
          words.text.back() == ' ' || words.text.back() == '.'))
    words.text.pop_back();
  // Tested after the trimming, so that a message of nothing but line ends, spaces and full stops
  // counts as missing too.
  if (words.text.empty()) words.text = "unknown error " + std::to_string(error);
  return words;
}

}  // namespace ramparo
