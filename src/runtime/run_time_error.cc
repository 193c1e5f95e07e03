/*
 * Turns a failure into a thrown RunTimeError, and its number into the text of a report. The
 * raising functions add the failure class to an ErrorCode, so the exception carries the full
 * 16-bit number that MessageText looks up. Both what() and FormatErrorReport take their text from
 * that one lookup, and the report adds the fail site in hexadecimal.
 */
#include "runtime/run_time_error.h"

#include <array>
#include <cstdio>
#include <utility>

namespace ramparo {

namespace {

struct Message {
  uint16_t number;
  std::string_view text;
};

constexpr std::array kMessageTable = {
    Message{0x1000 + kIllegalFunctionCall, "Illegal function call"},
    Message{0x1000 + kOverflow, "Overflow"},
    Message{0x1000 + kOutOfMemory, "Out of memory"},
    Message{0x1000 + kDivisionByZero, "Division by zero"},
    Message{0x1000 + kTypeMismatch, "Type mismatch"},
    Message{0x1000 + kDeviceFault, "Device fault"},
    Message{0x1000 + kFileNotFound, "File not found"},
    Message{0x1000 + kFileAlreadyOpen, "File already open"},
    Message{0x1000 + kDeviceIoError, "Device I/O error"},
    Message{0x1000 + kDiskFull, "Disk full"},
    Message{0x1000 + kBadRecordNumber, "Bad record number"},
    Message{0x1000 + kTooManyFiles, "Too many files"},
    Message{0x1000 + kDeviceUnavailable, "Device unavailable"},
    Message{0x1000 + kPermissionDenied, "Permission denied"},
    Message{0x1000 + kDiskNotReady, "Disk not ready"},
    Message{0x1000 + kDiskMediaError, "Disk-media error"},
    Message{0x1000 + kPathFileAccessError, "Path/File access error"},
    Message{0x1000 + kPathNotFound, "Path not found"},
    Message{0x10FF, "Unprintable error"},
    Message{0x9800, "Requires DOS 2.10 or later"},
    Message{0x9802, "Out of memory"},
};

// The table must keep a row with this number, as MessageText falls back on it for numbers it does
// not find.
constexpr uint16_t kUnprintableError = 0x10FF;

// Digits come from the top down, so leading zeros stay: 0x001A gives "001A".
void AppendHex4(std::string& out, uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4)
    out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

// The view's data() serves as a C string because each text in the table is a whole string literal,
// ending in NUL.
const char* RunTimeError::what() const noexcept {
  return MessageText(error_number_).data();
}

void RaiseRunTimeError(ErrorCode code, FailSite site) {
  // The sum is an int, hence the cast: kFileNotFound (53, 0x35) becomes 0x1035.
  throw RunTimeError(static_cast<uint16_t>(kToolFailureClass + code), site);
}

void RaiseRunTimeError(ErrorCode code, FailSite site, FailureCause cause) {
  throw RunTimeError(static_cast<uint16_t>(kToolFailureClass + code), site,
                     std::move(cause));
}

FailureCause FileFailureCause(FileStep step, std::string path,
                              int32_t os_error) {
  FailureCause cause;
  cause.step = step;
  cause.path = std::move(path);
  if (os_error != 0) cause.os_error = DescribeOsError(os_error);
  return cause;
}

std::string_view MessageText(uint16_t error_number) {
  for (const Message& m : kMessageTable)
    if (m.number == error_number) return m.text;
  for (const Message& m : kMessageTable)
    if (m.number == kUnprintableError) return m.text;
  return {};
}

std::string FailSiteText(FailSite site) {
  std::string text;
  AppendHex4(text, site.area);
  text += ':';
  AppendHex4(text, site.place);
  return text;
}

std::string FormatErrorReport(uint16_t error_number, FailSite site) {
  std::string report = "\r\n";
  report += MessageText(error_number);
  // From 0x9800 up the report is the message alone. 0x1035 at {0x0011, 0x0016} gives "File not
  // found in module RAMPARO  at address 0011:0016", with two blanks because kModuleName ends in
  // one.
  if (error_number < 0x9800) {
    if (error_number < 0x9400) report += " in ";
    report += "module ";
    report += kModuleName;
    report += " at address ";
    report += FailSiteText(site);
  }
  report += "\r\n";
  return report;
}

}  // namespace ramparo
