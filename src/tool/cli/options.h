// cli/: the command line: the option table, the options, the classic tail
// and its limit, the usage, and the start-up screen.
//
// The options of a command line, wherever they stand: an argument that
// begins with "--" and a letter, "-C" alone (its folder follows), or "-C"
// joined to text that cannot begin a number ("-C/srv/tw"). "--" ends them.
// Every other argument is part of the classic command tail. A --exclude
// given again adds its list, a -C goes on from the folder before it, any
// other value given again must be the same, and a flag may stand twice.
#ifndef RAMPARO_TOOL_CLI_OPTIONS_H_
#define RAMPARO_TOOL_CLI_OPTIONS_H_

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tool/record/draw_times.h"
#include "tool/record/lock_wait.h"
#include "tool/record/sector_set.h"

namespace ramparo {

struct RunOptions {
  bool help = false;
  bool version = false;
  /// The same run, but twdata.dat is only read.
  bool dry_run = false;
  /// Counts the sectors instead of placing fighters.
  bool survey = false;
  /// With the survey: lists the sectors as well as counting them.
  bool list = false;
  /// One JSON object on standard output instead of the screen texts.
  bool json = false;
  /// The directory to work in; "" is the current directory. Each -C
  /// after the first goes on from the one before.
  std::string directory;
  /// How long a lock held elsewhere, a record's or the journal's, is
  /// waited for.
  std::chrono::milliseconds wait = kDefaultLockPatience;
  /// The journal each change is appended to, or "" for none.
  std::string journal;
  /// Puts back the newest change in the journal instead of making one.
  bool undo = false;
  /// --undo=N or --undo=all: the changes to take back in steps, 0 for
  /// all; none for a plain --undo.
  std::optional<int> undo_steps;
  /// --history: the changes to list, 0 for all.
  std::optional<int> history;
  /// The sectors the draws pass over and the survey leaves out, once
  /// --exclude named them: every list given, together.
  std::optional<SectorSet> exclude;
  /// The sector to place at instead of drawing one.
  std::optional<int> sector;
  /// The fighter count to place instead of drawing one; no limit is then
  /// needed.
  std::optional<int16_t> fighters;
  /// The times of day the draws are seeded from instead of the clock's.
  std::optional<DrawTimes> clock;
  /// The arguments that are no options, in their order: the classic
  /// command tail.
  std::vector<std::string> tail;
  /// The last option that took its value from the argument after it, as
  /// shown ("--journal", "-C"), that value, and how the option is written
  /// with its value joined ("--journal=FILE"): the limit it may have taken,
  /// for the word on a command line left without one.
  std::string took_next;
  std::string taken;
  std::string joined_form;
};

/// Reads `arguments` (without the program name) into `options`; the text
/// of the first mistake, such as "unknown option '--HELP'", or nothing.
std::optional<std::string> ParseOptions(
    const std::vector<std::string>& arguments, RunOptions* options);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_CLI_OPTIONS_H_
