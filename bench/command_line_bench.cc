// Taking the limit text out of the command line.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tool/cli/command_line.h"

namespace ramparo {
namespace {

void BM_ExtractLimitText(benchmark::State& state,
                         std::vector<std::string> arguments) {
  for (auto _ : state) {
    // Lets the strings' address escape, so the compiler must read them anew each pass and cannot
    // compute the result once before the loop.
    benchmark::DoNotOptimize(arguments.data());
    benchmark::DoNotOptimize(ExtractLimitText(ReadCommandText(arguments)));
  }
}
BENCHMARK_CAPTURE(BM_ExtractLimitText, f250, std::vector<std::string>{"/F250"});
BENCHMARK_CAPTURE(BM_ExtractLimitText, lower_case_cut,
                  std::vector<std::string>{"  /fabc123456"});
// The only case with more than one argument to read.
BENCHMARK_CAPTURE(BM_ExtractLimitText, several_arguments,
                  std::vector<std::string>{"/F12", "34", "56"});

}  // namespace
}  // namespace ramparo
