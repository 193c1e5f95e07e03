// Failures of a run: their numbers, their texts and the report that ends a run.
#ifndef RAMPARO_RUNTIME_RUN_TIME_ERROR_H_
#define RAMPARO_RUNTIME_RUN_TIME_ERROR_H_

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os_error_faults.h"

namespace ramparo {

/// Error numbers of the tool's failures; reported as ErrorNumber 0x1000 + n.
enum ErrorCode : uint8_t {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kDivisionByZero = 11,
  kTypeMismatch = 13,
  kDeviceFault = 25,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kBadRecordNumber = 63,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

/// The class of failures of the tool's operations.
constexpr uint16_t kToolFailureClass = 0x1000;

/// Identifies the place in the code that raised a failure; printed as
/// "AAAA:PPPP" in the report. `area` names the source unit, `place` the call.
struct FailSite {
  uint16_t area;
  uint16_t place;
  friend constexpr bool operator==(FailSite, FailSite) = default;
};

/// The step of a file operation that failed, as a message names it.
enum class FileStep : uint8_t {
  kEnterDirectory,
  kOpen,
  /// The open for reading and writing, or for writing only, when the
  /// write that needed it comes.
  kOpenForWriting,
  /// The open for reading and writing, when the read that needed it comes.
  kOpenForReading,
  kCreate,
  kRead,
  kStatus,
  kLock,
  kWrite,
  kSync,
  kClose,
};

/// Why a file operation failed, made where it failed and carried to the
/// report unchanged: the operation, the file, and the OS's error or the
/// program's own reason.
struct FailureCause {
  FileStep step = FileStep::kOpen;
  /// The file's full path.
  std::string path;
  /// The OS's own error, or none where the program itself refused.
  std::optional<OsErrorWords> os_error;
  /// Why the program itself refused, or what it found wrong where the OS
  /// gave no error; empty where the OS's error says why.
  std::string reason;
  /// Whether the JSON's cause names `reason`, as it does for a refusal
  /// that the operation and the path leave unexplained (a link not
  /// followed); otherwise the address tells it, and the reason is the
  /// message's.
  bool reason_in_json = false;
};

/// The cause of `step` failing on `path` with the OS's error `os_error`,
/// 0 where the OS gave none.
FailureCause FileFailureCause(FileStep step, std::string path,
                              int32_t os_error = 0);

/// The one way a failure travels from where it happens to the end of the run.
class RunTimeError : public std::exception {
 public:
  RunTimeError(uint16_t error_number, FailSite site,
               std::optional<FailureCause> cause = std::nullopt)
      : error_number_(error_number), site_(site), cause_(std::move(cause)) {}

  /// The full ErrorNumber (class in the high byte).
  uint16_t error_number() const { return error_number_; }
  FailSite site() const { return site_; }
  /// Why a file operation failed; none for the other failures.
  const std::optional<FailureCause>& cause() const { return cause_; }
  const char* what() const noexcept override;

 private:
  uint16_t error_number_;
  FailSite site_;
  std::optional<FailureCause> cause_;
};

/// Ends the current operation with tool failure `code` (thrown, never returns).
[[noreturn]] void RaiseRunTimeError(ErrorCode code, FailSite site);
/// The same, for a file operation that failed for `cause`.
[[noreturn]] void RaiseRunTimeError(ErrorCode code, FailSite site,
                                    FailureCause cause);

/// The MessageTable: the text of `error_number`, or "Unprintable error".
std::string_view MessageText(uint16_t error_number);

/// The place as a report prints it after "at address": "AAAA:PPPP".
std::string FailSiteText(FailSite site);

/// The ErrorReport exactly as written to standard output, CR LF included.
std::string FormatErrorReport(uint16_t error_number, FailSite site);

/// The module name of the report: eight characters.
inline constexpr std::string_view kModuleName = "RAMPARO ";

}  // namespace ramparo

#endif  // RAMPARO_RUNTIME_RUN_TIME_ERROR_H_
