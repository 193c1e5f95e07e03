// Number reading and the printed forms of numbers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>

#include "runtime/number_reader.h"
#include "runtime/number_text.h"

namespace ramparo {
namespace {

/// Limit texts of the forms a command line can carry.
void BM_ReadNumberText(benchmark::State& state, std::string_view text) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(ReadNumberText(text).value);
  }
}
BENCHMARK_CAPTURE(BM_ReadNumberText, decimal_250, std::string_view("250"));
BENCHMARK_CAPTURE(BM_ReadNumberText, fraction_2_5, std::string_view("2.5"));
BENCHMARK_CAPTURE(BM_ReadNumberText, exponent_1E3, std::string_view("1E3"));
BENCHMARK_CAPTURE(BM_ReadNumberText, hex_FF, std::string_view("&HFF"));
BENCHMARK_CAPTURE(BM_ReadNumberText, octal_77, std::string_view("&77"));
BENCHMARK_CAPTURE(BM_ReadNumberText, type_mark_12pc, std::string_view("12%"));
BENCHMARK_CAPTURE(BM_ReadNumberText, letters_ABC, std::string_view("ABC"));

/// Every sector number in turn, as the sector line prints them.
void BM_SingleToTextSectors(benchmark::State& state) {
  int sector = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SingleToText(static_cast<float>(sector)));
    sector = sector == 1000 ? 1 : sector + 1;
  }
}
BENCHMARK(BM_SingleToTextSectors);

/// The other forms: a fraction, the E form, a small value.
void BM_SingleToText(benchmark::State& state, float value) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(SingleToText(value));
  }
}
BENCHMARK_CAPTURE(BM_SingleToText, minus_2_5, -2.5f);
BENCHMARK_CAPTURE(BM_SingleToText, e_form_12345678, 12345678.0f);
BENCHMARK_CAPTURE(BM_SingleToText, small_1e_minus_7, 1e-7f);

void BM_IntegerToText(benchmark::State& state, int16_t value) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(IntegerToText(value));
  }
}
BENCHMARK_CAPTURE(BM_IntegerToText, count_57, int16_t{57});
BENCHMARK_CAPTURE(BM_IntegerToText, min_minus_32768, int16_t{-32768});

}  // namespace
}  // namespace ramparo
