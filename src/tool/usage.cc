/*
 * Builds the two informational texts as complete strings and hands them back by value, leaving the
 * printing to the caller. Neither function takes arguments or keeps state, so they can be called
 * in any order and as often as needed. The help text is one fixed literal with the manual's name
 * from the platform layer joined on at run time, while the version text is settled entirely at
 * compile time. Both end their lines with a bare \n, unlike the run's screen reports, which use
 * \r\n.
 */
#include "tool/usage.h"

#include "platform/manual.h"

namespace ramparo {

// The adjacent literals merge into one with nothing put between them, so each piece must carry its
// own \n, and the last one ends in "See " with a space because the manual's name follows directly.
// Wrapping the literal in std::string lets the + work even if ManualName() gives a plain C string.
// Ranges, the default wait and the exit statuses are typed out here, not taken from constants, so
// a change to any of them must be repeated by hand. Option descriptions start after 27 characters;
// an escaped quote takes two in the source but one on screen.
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
             "Options may stand before or after the limit; -- ends them.\n"
             "  -C DIR, -CDIR            work on DIR/twdata.dat instead of the\n"
             "  --directory=DIR          one in the current directory\n"
             "  --dry-run                everything a run does but the write:\n"
             "                           it ends as the run would end now,\n"
             "                           and locks and writes nothing\n"
             "  --survey                 count the sectors with a port, those\n"
             "                           a run can pick, and those whose\n"
             "                           fighters are tied to their port\n"
             "  --exclude=LIST           never place in the sectors of LIST,\n"
             "                           such as 1-10,42,990-1000; a survey\n"
             "                           leaves them out of its counts\n"
             "  --sector=N               place at sector N (1 to 1000) instead\n"
             "                           of a random one; nothing is written\n"
             "                           if it does not qualify\n"
             "  --fighters=N             place exactly N fighters (-32768 to\n"
             "                           32767) instead of a random count;\n"
             "                           then no limit is given\n"
             "  --json                   one JSON object on standard output\n"
             "                           instead of the screen texts\n"
             "  --wait=SECONDS           how long to wait for a record that\n"
             "                           another program has locked (default\n"
             "                           5, 0 = do not wait)\n"
             "  --journal=FILE           append a line for every change to\n"
             "                           FILE (made when missing), ahead of\n"
             "                           the change; not twdata.dat, nor the\n"
             "                           file the output goes to\n"
             "  --undo                   with --journal: take back the newest\n"
             "                           change in FILE for this twdata.dat,\n"
             "                           unless the record changed since; the\n"
             "                           next --undo goes on to the one before\n"
             "  --help, /?               show this text and exit\n"
             "  --version                show the version and exit\n"
             "Any other argument is part of the limit: -C250 and --250 are\n"
             "limits. Put a limit that holds & in double quotes: \"/F&HFF\".\n"
             "\n"
             "Exit status: 0 fighters placed (or a dry run or survey that\n"
             "found a sector to pick, or a change undone), 1 no sector\n"
             "qualifies (or not the one --sector names), or nothing undone,\n"
             "2 no limit on the command line or a bad option, otherwise the\n"
             "error number of the report (53 File not found, 61 Disk full,\n"
             "75 Path/File access error, ...), whose cause is told on\n"
             "standard error.\n"
             "See ") +
         ManualName() + " for more.\n";
}

// The macro has to expand to a quoted literal, since it is joined by adjacency: "X" gives "ramparo
// X" and a newline, while a bare number or an undefined name stops the build.
std::string VersionText() {
  /// RAMPARO_VERSION: the project() line's version, set by CMakeLists.txt.
  return "ramparo " RAMPARO_VERSION "\n";
}

}  // namespace ramparo
