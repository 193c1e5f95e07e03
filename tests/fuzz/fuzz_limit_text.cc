// Feeds arbitrary command lines through the limit-text path of the tool and
// arbitrary texts through the number reader.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/number_reader.h"
#include "runtime/run_time_error.h"
#include "tool/cli/command_line.h"

namespace ramparo {
namespace {

constexpr uint16_t kMismatch = kToolFailureClass + kTypeMismatch;
constexpr uint16_t kTooLarge = kToolFailureClass + kOverflow;

/// Reads `text`; aborts on a NaN or on a failure the reader must not raise.
/// Returns the error number, 0 when a value came back.
uint16_t ReadChecked(std::string_view text, bool overflow_allowed,
                     double& value) {
  try {
    value = ReadNumberText(text).value;
  } catch (const RunTimeError& e) {
    if (e.error_number() == kMismatch) return kMismatch;
    if (overflow_allowed && e.error_number() == kTooLarge) return kTooLarge;
    std::abort();
  }
  if (std::isnan(value)) std::abort();
  return 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// True for texts that are wholly `[+-]digits[.digits][e[+-]digits]`, the
/// shape on which the reader and strtod must agree to the last bit.
bool IsPlainDecimal(std::string_view text) {
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  std::size_t digits = 0;
  while (pos < text.size() && IsDigit(text[pos])) ++pos, ++digits;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos, ++digits;
  }
  if (digits == 0) return false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    std::size_t exponent_digits = 0;
    while (pos < text.size() && IsDigit(text[pos])) ++pos, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return pos == text.size();
}

/// Correct rounding means the very double strtod gives, and Overflow
/// exactly where strtod leaves the range.
void CompareWithStrtod(std::string_view text, uint16_t error, double value) {
  const std::string copy(text);
  errno = 0;
  const double expected = std::strtod(copy.c_str(), nullptr);
  const bool out_of_range = errno == ERANGE && std::isinf(expected);
  if (out_of_range != (error == kTooLarge)) std::abort();
  if (error == kMismatch) std::abort();
  if (error == 0 && value != expected) std::abort();
}

}  // namespace
}  // namespace ramparo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ramparo;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // Arguments arrive NUL-terminated, so a NUL separates them.
  std::vector<std::string> arguments;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || input[i] == '\0') {
      arguments.emplace_back(input.substr(start, i - start));
      start = i + 1;
    }
  }
  const std::string command = ReadCommandText(arguments);
  for (char c : command)
    if (c == '\r' || c == '\0' || (c >= 'a' && c <= 'z')) std::abort();
  const std::string limit = ExtractLimitText(command);
  if (limit.size() > 4 || limit.find(' ') != std::string::npos) std::abort();

  // Four characters can spell no number beyond the double range.
  double value = 0;
  ReadChecked(limit, /*overflow_allowed=*/false, value);

  const uint16_t error = ReadChecked(input, /*overflow_allowed=*/true, value);
  if (IsPlainDecimal(input)) CompareWithStrtod(input, error, value);
  return 0;
}
