/*
 * Builds the help and version texts as strings and leaves printing them to the caller. The help is
 * fixed prose around the lines from OptionsHelp, so a change to an option's table row needs no
 * edit here.
 */
#include "tool/cli/usage.h"

#include "platform/manual.h"
#include "tool/cli/option_table.h"

namespace ramparo {

// The four characters told here are the four slots of ExtractLimitText, which reads from position
// 3: /F250 gives 250. Change both together.
std::string UsageText() {
  return std::string(
             "Usage: ramparo [OPTION]... /F<limit>\n"
             "  or:  ramparo [OPTION]... --fighters=N\n"
             "\n"
             "Gives one random sector of twdata.dat that has a port and no\n"
             "fighters a random number of port toll fighters below <limit>,\n"
             "ties them to the sector's port, and reports the sector, the\n"
             "count and the port. The limit is up to four characters after\n"
             "the two-character prefix: /F250 places 0 to 249 fighters.\n"
             "\n"
             "Options may stand before or after the limit; -- ends them.\n") +
         OptionsHelp() +
         "Any other argument is part of the limit: -C250 and --250 are\n"
         "limits. Put a limit that holds & in double quotes: \"/F&HFF\".\n"
         "\n"
         "Exit status: 0 fighters placed (or a dry run or survey that\n"
         "found a sector to pick, a sector's record shown, or a change\n"
         "undone), 1 no sector qualifies (or not the one --sector\n"
         "names), or nothing undone,\n"
         "2 no limit on the command line or a bad option, otherwise the\n"
         "error number of the report (53 File not found, 61 Disk full,\n"
         "75 Path/File access error, ...), whose cause is told on\n"
         "standard error.\n"
         "See " +
         ManualName() + " for more.\n";
}

// RAMPARO_VERSION must expand to a string literal, as it is joined to its neighbours at compile
// time.
std::string VersionText() {
  /// RAMPARO_VERSION: the project() line's version, set by CMakeLists.txt.
  return "ramparo " RAMPARO_VERSION "\n";
}

}  // namespace ramparo
