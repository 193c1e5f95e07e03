/*
 * Pins the option part of the help text word for word. A literal copy of those lines is joined to
 * the sentence expected before it and the one expected after it, and the result is looked for as a
 * single run in what UsageText returns. A changed word, a shifted column, a reordered option or a
 * new one therefore fails the test until the copy here is changed to match.
 */
#include "tool/cli/usage.h"

#include <gtest/gtest.h>

#include <string>

namespace ramparo {
namespace {

/// The options' lines of --help, as they have always been: made from the
/// option table, they keep their forms, their column and their words.
constexpr char kOptionLines[] =
    "  -C DIR, -CDIR            work on DIR/twdata.dat instead of the\n"
    "  --directory=DIR          one in the current directory\n"
    "  --dry-run                everything a run does but the write:\n"
    "                           it ends as the run would end now,\n"
    "                           and locks and writes nothing\n"
    "  --survey                 count the sectors with a port, those\n"
    "                           a run can pick, and those whose\n"
    "                           fighters are tied to their port; with\n"
    "                           --sector=N, show sector N's record\n"
    "  --list                   with --survey: also list the sectors\n"
    "                           a run can pick and those whose\n"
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
    "  --clock=HH:MM:SS.cc      draw as a run at that time of day\n"
    "                           would (two times, joined by a comma:\n"
    "                           the second for the count), as a dry\n"
    "                           run tells it\n"
    "  --json                   one JSON object on standard output\n"
    "                           instead of the screen texts\n"
    "  --wait=SECONDS           how long to wait for a record that\n"
    "                           another program has locked (default\n"
    "                           5, 0 = do not wait)\n"
    "  --journal=FILE           append a line for every change to\n"
    "                           FILE (made when missing), ahead of\n"
    "                           the change; not twdata.dat, nor the\n"
    "                           file the output goes to\n"
    "  --undo[=N]               with --journal: take back the newest\n"
    "                           change in FILE for this twdata.dat,\n"
    "                           unless the record changed since; the\n"
    "                           next --undo goes on to the one before;\n"
    "                           =N or =all: the N newest, or all\n"
    "  --history[=N]            with --journal: list this twdata.dat's\n"
    "                           changes in FILE, newest first, how each\n"
    "                           was settled or what an undo would meet;\n"
    "                           =N: the N newest only\n"
    "  --help, /?               show this text and exit\n"
    "  --version                show the version and exit\n";

// Only the option lines and their two neighbours are fixed. The rest of the introduction, and
// whatever follows the start of the sentence on the limit, can change without failing this test.
TEST(UsageTest, TheOptionsLinesStandBetweenTheIntroductionAndTheLimit) {
  const std::string usage = UsageText();
  // Ends in a line break, as does each option line, so the first option has to start the very next
  // line; a blank line between them would fail the search.
  const std::string before =
      "Options may stand before or after the limit; -- ends them.\n";
  // Has no line break at its end because the search stops at the colon; what comes after it on
  // that line is left open.
  const std::string after = "Any other argument is part of the limit:";
  // One search for the joined string also proves that the three parts touch. Three separate
  // searches would still pass with a stray line between them or with the parts in another order.
  // On failure the whole usage text is printed, since a failed find gives no hint of where the
  // difference lies.
  EXPECT_NE(usage.find(before + kOptionLines + after), std::string::npos)
      << usage;
}

}  // namespace
}  // namespace ramparo
