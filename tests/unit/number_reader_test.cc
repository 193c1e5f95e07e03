#include "runtime/number_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "runtime/run_time_error.h"

namespace ramparo {
namespace {

constexpr uint16_t kNoError = 0;
constexpr uint16_t kMismatch = 0x1000 + kTypeMismatch;
constexpr uint16_t kTooLarge = 0x1000 + kOverflow;

struct ReadCase {
  std::string text;
  double value;
  uint16_t error;  ///< kNoError when `value` is the result.
};

/// The error number `text` raises, or kNoError; `value` gets the result.
uint16_t Read(const std::string& text, double& value, FailSite& site) {
  try {
    value = ReadNumberText(text).value;
    return kNoError;
  } catch (const RunTimeError& e) {
    site = e.site();
    return e.error_number();
  }
}

/// The decimal digits of `factor` times 5^`power`, exactly.
std::string DigitsOfFivePower(int power, int factor) {
  std::vector<int> digits{factor};  // Least significant first.
  for (int i = 0; i < power; ++i) {
    int carry = 0;
    for (int& d : digits) {
      const int product = d * 5 + carry;
      d = product % 10;
      carry = product / 10;
    }
    if (carry > 0) digits.push_back(carry);
  }
  std::string text;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it)
    text += static_cast<char>('0' + *it);
  return text;
}

void ExpectCases(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    double value = std::numeric_limits<double>::quiet_NaN();
    FailSite site{};
    const uint16_t error = Read(c.text, value, site);
    EXPECT_EQ(error, c.error) << "text \"" << c.text << "\"";
    if (c.error == kNoError) {
      EXPECT_EQ(value, c.value) << "text \"" << c.text << "\"";
    } else {
      EXPECT_EQ(site.area, 0x0002) << "text \"" << c.text << "\"";
    }
  }
}

TEST(NumberReaderTest, FormsAndTypeMarks) {
  ExpectCases({
      {"1E3", 1000, kNoError},
      {"1D3", 1000, kNoError},
      {"1e3", 1000, kNoError},
      {"&HFF", 255, kNoError},
      {"&hff", 255, kNoError},
      {"&O77", 63, kNoError},
      {"&77", 63, kNoError},
      {"&H", 0, kNoError},
      {"&HFFFF", -1, kNoError},
      {"&H8000", -32768, kNoError},
      {"&H7FFF", 32767, kNoError},
      {"&O177777", -1, kNoError},
      {"&H-10", -16, kNoError},
      {"&-7", -7, kNoError},
      {"&H1G", 1, kNoError},
      {"&78", 7, kNoError},
      {"&H 1", 0, kNoError},  // No blanks inside the radix forms.
      {"-5", -5, kNoError},
      {"+5", 5, kNoError},
      {".5", 0.5, kNoError},
      {"12%", 12, kNoError},
      {"12#", 12, kNoError},
      {"12!", 12, kNoError},
      {"12&", 12, kNoError},
      {"1-2", 1, kNoError},
      {"1+2", 1, kNoError},
      {"1\t2", 12, kNoError},
      {" \t\n- 1 2 . 5 E 1", -125, kNoError},
      {"1\r2", 12, kNoError},
      {"1.2.3", 1.2, kNoError},
      {"1E", 1, kNoError},
      {"1E+", 1, kNoError},
      {"1E-2", 0.01, kNoError},
      {"1E2E3", 100, kNoError},
      {"25E-1", 2.5, kNoError},
      {"", 0, kNoError},
      {"ABC", 0, kNoError},
      {"-", 0, kNoError},
      {".", 0, kNoError},
      {"E5", 0, kNoError},
      {"-32768%", -32768, kNoError},
      {"32767%", 32767, kNoError},
      {"40000&", 40000, kNoError},
      {"-2147483648&", -2147483648.0, kNoError},
      {"&HFFFF%", -1, kNoError},
      {"1.5%", 0, kMismatch},
      {"1E2%", 0, kMismatch},
      {"1D%", 0, kMismatch},
      {"12.%", 0, kMismatch},
      {"%", 0, kMismatch},
      {"-%", 0, kMismatch},
      {"&H%", 0, kMismatch},
      {"1.5&", 0, kMismatch},
      {"&", 0, kNoError},
      {"&&", 0, kMismatch},
      // CR is skipped only inside a decimal, which the "&" then ends as a
      // type mark with no digit before it.
      {"\r&H10", 0, kMismatch},
      {"40000%", 0, kMismatch},
      {"32768%", 0, kMismatch},
      {"-32769%", 0, kMismatch},
      {"2147483648&", 0, kMismatch},
      {"&H10000", 0, kTooLarge},
      {"&O200000", 0, kTooLarge},
  });
}

TEST(NumberReaderTest, RoundsOnceToNearest) {
  const std::string many_zeros(900, '0');
  const double denorm_min = std::numeric_limits<double>::denorm_min();
  std::string just_below_three_halves = DigitsOfFivePower(1075, 3);
  --just_below_three_halves.back();  // It ends in 5.
  ExpectCases({
      {"0.1", 0.1, kNoError},
      {"123456789012345678901234567890", 1.2345678901234568e29, kNoError},
      // Exactly halfway between 2^53 and 2^53 + 2: ties to even.
      {"9007199254740993", 9007199254740992.0, kNoError},
      // Just above halfway: a reader that rounds to an intermediate
      // precision first lands on the tie and goes down.
      {"9007199254740993.00000000001", 9007199254740994.0, kNoError},
      // The deciding digit lies far beyond the first few hundred.
      {"9007199254740993." + many_zeros + "1", 9007199254740994.0, kNoError},
      {"9007199254740993." + many_zeros, 9007199254740992.0, kNoError},
      {"9007199254740993" + many_zeros + "1E-901", 9007199254740994.0,
       kNoError},
      // 1 + 2^-53, halfway between 1 and the next double, has 55 digits.
      {"1.00000000000000011102230246251565404236316680908203125", 1.0,
       kNoError},
      {"1.000000000000000111022302462515654042363166809082031250000001",
       1.0000000000000002, kNoError},
      {"1.00000000000000011102230246251565404236316680908203124999", 1.0,
       kNoError},
      // 2^-1075 and 3 x 2^-1075, the halfway points around the least
      // subnormal, have over 750 digits; only the last one tips them.
      {DigitsOfFivePower(1075, 1) + "E-1075", 0, kNoError},
      {DigitsOfFivePower(1075, 1) + "1E-1076", denorm_min, kNoError},
      {DigitsOfFivePower(1075, 3) + "E-1075", 2 * denorm_min, kNoError},
      {DigitsOfFivePower(1075, 3) + "1E-1076", 2 * denorm_min, kNoError},
      {just_below_three_halves + "9E-1076", denorm_min, kNoError},
      {many_zeros + "25", 25, kNoError},
      {"0." + many_zeros + "5E900", 0.5, kNoError},
      {"4.9E-324", denorm_min, kNoError},
      {"1.7976931348623157E308", std::numeric_limits<double>::max(), kNoError},
      {"1E-400", 0, kNoError},
      {"1E-" + many_zeros + "99999999999999999999999", 0, kNoError},
      {"0E99999999999999999999999", 0, kNoError},
      {"1.8E308", 0, kTooLarge},
      {"-1D309", 0, kTooLarge},
      {"1E99999999999999999999999", 0, kTooLarge},
  });
}

TEST(NumberReaderTest, EachFailureHasItsOwnPlace) {
  std::set<uint16_t> places;
  for (const char* text : {"&H10000", "1E999", "1.5%", "1.5&"}) {
    double value = 0;
    FailSite site{};
    ASSERT_NE(Read(text, value, site), kNoError) << text;
    EXPECT_EQ(site.area, 0x0002);
    places.insert(site.place);
  }
  EXPECT_EQ(places.size(), 4u);
}

}  // namespace
}  // namespace ramparo
