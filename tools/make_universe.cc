// make_universe: writes a sample twdata.dat to try ramparo on.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "universe.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_universe FILE [SEED]\n");
    return 2;
  }
  // Base 0 also accepts hexadecimal and octal, so 0x10 means 16 and 010 means 8; text that is not
  // a number gives seed 0.
  const auto seed =
      static_cast<uint32_t>(argc == 3 ? std::strtoul(argv[2], nullptr, 0) : 2002);
  if (!ramparo::universe::WriteFile(
          argv[1], ramparo::universe::MakeSampleUniverse(seed))) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
