// ramparo: port toll fighters for one random sector of twdata.dat.
#include <cstdlib>
#include <string>
#include <vector>

#include "tool/ramparo_main.h"

int main(int argc, char** argv) {
  auto console = ramparo::MakeRealConsoleDevice();
  auto files = ramparo::MakeRealFileSystem();
  auto clock = ramparo::MakeRealClock();
  ramparo::Platform platform{*console, *files, *clock,
                             [](const char* name) -> const char* {
                               return std::getenv(name);
                             }};
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0),
                                           argv + argc);
  return ramparo::RunRamparo(arguments, platform);
}
