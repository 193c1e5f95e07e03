/*
 * Compares the text made from floats and 16-bit integers with exact strings, where a blank stands
 * in the place of a minus sign and only the integer form ends with a blank.
 */
#include "runtime/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace ramparo {
namespace {

// At most seven significant digits are kept. The plain form holds up to 9999999 and down to seven
// decimals, so 1e-7 stays plain while 1.5e-7, which needs eight, turns scientific. Rounding to
// even would give .4882812 for 0.48828125.
TEST(SingleToTextTest, PlainAndScientificForms) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {123.0f, " 123"},
      {12345678.0f, " 1.234568E+07"},
      {1e7f, " 1E+07"},
      {1e-8f, " 1E-08"},  // Held as 9.99999994e-9: the carry makes the 1.
      {0.5f, " .5"},
      {1e-7f, " .0000001"},
      {1000.0f, " 1000"},
      {-2.5f, "-2.5"},
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {9999999.0f, " 9999999"},
      {12345670.0f, " 1.234567E+07"},
      {99999992.0f, " 9.999999E+07"},
      {1234567.0f, " 1234567"},
      {123.4567f, " 123.4567"},
      {0.1234567f, " .1234567"},
      {-0.001f, "-.001"},
      {1.5e-7f, " 1.5E-07"},
      {1e-5f, " .00001"},  // 9.99999975e-6 carries into a new digit.
      {0.1f, " .1"},
      {-1e20f, "-1E+20"},
      // A tie on the 8th digit goes up.
      {0.00048828125f, " 4.882813E-04"},
      {0.48828125f, " .4882813"},
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      {-std::numeric_limits<float>::min(), "-1.175494E-38"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SingleToText(c.value), c.text) << "value " << c.value;
}

TEST(SingleToTextTest, SectorNumbersArePlainDigits) {
  // Floats hold whole numbers this small exactly, so the conversion below loses nothing.
  for (int n = 1; n <= 1000; ++n) {
    std::string expected = " ";
    expected += std::to_string(n);
    EXPECT_EQ(SingleToText(static_cast<float>(n)), expected);
  }
}

// The row for -32768 matters because its magnitude does not fit in int16_t.
TEST(IntegerToTextTest, SignDigitsAndTrailingBlank) {
  const struct {
    int16_t value;
    const char* text;
  } cases[] = {
      {57, " 57 "},       {0, " 0 "},  {-32768, "-32768 "},
      {32767, " 32767 "}, {-1, "-1 "}, {10, " 10 "},
  };
  for (const auto& c : cases) EXPECT_EQ(IntegerToText(c.value), c.text);
}

}  // namespace
}  // namespace ramparo
