#include "tool/usage.h"

namespace ramparo {

std::string UsageText() {
  return "Usage: ramparo [OPTION]... /F<limit>\n"
         "\n"
         "Gives one random sector of twdata.dat that has a port and no\n"
         "fighters a random number of port toll fighters below <limit>, ties\n"
         "them to the sector's port, and reports the sector, the count and\n"
         "the port. The limit is up to four characters after the\n"
         "two-character prefix: /F250 places 0 to 249 fighters.\n"
         "\n"
         "Options may stand before or after the limit; -- ends them.\n"
         "  -C DIR, -CDIR,           work on DIR/twdata.dat instead of the\n"
         "  --directory=DIR\n"
         "                           one in the current directory\n"
         "  --dry-run                the same search and draws, but nothing\n"
         "                           is created, locked or written\n"
         "  --survey                 count the sectors with a port, those a\n"
         "                           run can pick, and those whose fighters\n"
         "                           are tied to their port; writes nothing\n"
         "  --json                   one JSON object on standard output\n"
         "                           instead of the screen texts\n"
         "  --wait=SECONDS           how long to wait for a record that\n"
         "                           another program has locked (default 5,\n"
         "                           0 = do not wait)\n"
         "Any other argument is part of the limit: -C250 and --250 are\n"
         "limits, and so is '/F&HFF' (quote a limit that holds & or %).\n"
         "  --help, /?               show this text and exit\n"
         "  --version                show the version and exit\n"
         "\n"
         "Exit status: 0 fighters placed (or a dry run or survey that found\n"
         "a sector to pick), 1 no sector qualifies or no twdata.dat, 2 no\n"
         "limit on the command line or a bad option, otherwise the error\n"
         "number of the report (61 Disk full, 75 Path/File access error, "
         "...).\n"
         "See ramparo(1) for more.\n";
}

std::string VersionText() {
  /// RAMPARO_VERSION: the project() line's version, set by CMakeLists.txt.
  return "ramparo " RAMPARO_VERSION "\n";
}

}  // namespace ramparo
