#include "runtime/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <system_error>

namespace ramparo {

namespace {

/// Significant digits the printed form keeps.
constexpr int kShownDigits = 7;

/// Plain form only while the digits stay within this many places of the
/// point on either side.
constexpr int kPlainLimit = 7;

/// `count` copies of the digit zero.
std::string Zeros(int count) {
  return count > 0 ? std::string(static_cast<std::size_t>(count), '0')
                   : std::string();
}

/// Two digits at least, with its sign: the exponent part of the E form.
std::string ExponentText(int exponent) {
  std::string text = exponent < 0 ? "-" : "+";
  const int magnitude = std::abs(exponent);
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
}

}  // namespace

std::string SingleToText(float value) {
  std::string text = value < 0 ? "-" : " ";
  if (value == 0) return text + "0";
  const double magnitude = std::fabs(static_cast<double>(value));
  if (std::isnan(magnitude)) return text + "NAN";
  if (std::isinf(magnitude)) return text + "INF";
  // A whole number of up to 7 digits prints as its digits, as the general
  // form below gives it: the common case (a short count) in a few steps.
  if (magnitude < 1e7 &&
      static_cast<double>(static_cast<uint32_t>(magnitude)) == magnitude) {
    std::array<char, 8> digits{};
    auto left = static_cast<uint32_t>(magnitude);
    std::size_t at = digits.size();
    do {
      digits[--at] = static_cast<char>('0' + left % 10);
      left /= 10;
    } while (left != 0);
    return text.append(digits.data() + at, digits.size() - at);
  }

  // The 16 leading digits as "d.ddddddddddddddde+XX", locale-free.
  std::array<char, 32> buffer{};
  const auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                    std::chars_format::scientific, 15);
  (void)ec;  // 32 characters always hold 16 digits and a 3-digit exponent.
  const std::string_view scientific(
      buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  const std::size_t e_at = scientific.find('e');
  std::string digits;
  for (std::size_t i = 0; i < e_at; ++i)
    if (scientific[i] != '.') digits += scientific[i];
  int lead_exponent = 0;  // Decimal exponent of the first digit.
  for (std::size_t i = e_at + 2; i < scientific.size(); ++i)
    lead_exponent = lead_exponent * 10 + (scientific[i] - '0');
  if (scientific[e_at + 1] == '-') lead_exponent = -lead_exponent;

  // Round the 16 digits to 7 on the 8th; all nines carry into a new digit.
  const bool round_up = digits[kShownDigits] >= '5';
  digits.resize(kShownDigits);
  if (round_up) {
    int i = kShownDigits - 1;
    for (; i >= 0 && digits[static_cast<std::size_t>(i)] == '9'; --i)
      digits[static_cast<std::size_t>(i)] = '0';
    if (i >= 0) {
      ++digits[static_cast<std::size_t>(i)];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++lead_exponent;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const int count = static_cast<int>(digits.size());      // N
  const int last_exponent = lead_exponent - (count - 1);  // D
  if (last_exponent < -kPlainLimit || last_exponent > kPlainLimit ||
      last_exponent + count > kPlainLimit) {
    text += digits[0];
    if (count > 1) {
      text += '.';
      text.append(digits, 1, std::string::npos);
    }
    return text + "E" + ExponentText(lead_exponent);
  }
  const int before_point = last_exponent + count;  // T
  if (before_point <= 0) return text + "." + Zeros(-before_point) + digits;
  if (before_point >= count) return text + digits + Zeros(before_point - count);
  const auto split = static_cast<std::size_t>(before_point);
  return text + digits.substr(0, split) + "." + digits.substr(split);
}

std::string IntegerToText(int16_t value) {
  std::string text = value < 0 ? "-" : " ";
  text += std::to_string(std::abs(static_cast<int>(value)));
  text += ' ';
  return text;
}

}  // namespace ramparo
