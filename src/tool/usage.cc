#include "tool/usage.h"

namespace ramparo {

std::string UsageText() {
  return "Usage: ramparo /F<limit>\n"
         "\n"
         "Gives one random sector of twdata.dat in the current directory that\n"
         "has a port and no fighters a random number of port toll fighters\n"
         "below <limit> (up to four characters after the two-character\n"
         "prefix, e.g. /F250), and reports the sector, the count and the "
         "port.\n"
         "\n"
         "  --help     show this text and exit\n"
         "  --version  show the version and exit\n"
         "\n"
         "Exit status: 0 fighters placed, 1 no sector qualifies, 2 no limit "
         "on\n"
         "the command line, otherwise the error number of the report.\n"
         "See ramparo(1) and the README for more.\n";
}

std::string VersionText() { return "ramparo 1.00\n"; }

}  // namespace ramparo
