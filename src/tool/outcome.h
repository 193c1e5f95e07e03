// How a run ended, as one value: what it was, what was known by then, and
// the failure if there was one. The report draws it; nothing else does.
#ifndef RAMPARO_TOOL_OUTCOME_H_
#define RAMPARO_TOOL_OUTCOME_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "runtime/run_time_error.h"
#include "tool/sector_record.h"

namespace ramparo {

enum class Result : uint8_t {
  kDone,
  /// The same search and draws, nothing written.
  kDryRun,
  /// Every sector was drawn and none qualifies, or there is no twdata.dat.
  kNoSector,
  kSurvey,
  kError,
  /// No limit on the command line, or a mistake in the options.
  kInvalidCommandLine,
  kVersion,
  /// The usage, which stays text even with --json.
  kHelp,
  /// --undo put a change back, or (a dry run) would.
  kUndone,
  kWouldUndo,
  /// --undo found the record changed since the run, and left it.
  kNotUndone,
  /// --undo found no change left to put back for this twdata.dat.
  kNothingToUndo,
};

/// The three fields a run changes.
struct FighterFields {
  int16_t fighters = 0;
  int16_t owner = 0;
  int16_t mode = 0;
  static FighterFields Of(const SectorRecord& record) {
    return {record.FighterCount(), record.FighterOwner(), record.FighterMode()};
  }
  friend bool operator==(const FighterFields&, const FighterFields&) = default;
};

/// A line of the journal that is no entry: which, and why.
struct JournalDamage {
  int line = 0;
  std::string problem;
};

struct SurveyCounts {
  /// Sectors 1 to 1000 that have a port.
  int ports = 0;
  /// Of those, the ones with no fighters: the ones a run can pick.
  int qualifying = 0;
  /// Of those with fighters, the ones whose fighters are tied to their own
  /// port (owner = port + 1151 in 16 bits, mode 1).
  int tied_to_port = 0;
};

struct Outcome {
  Result result = Result::kError;
  /// False when there was no twdata.dat to look at.
  bool file_found = true;
  /// Once a sector was chosen.
  std::optional<int> sector;
  int16_t port = 0;
  /// The three fields as read under the lock, once a sector was chosen.
  FighterFields before;
  /// The new FighterCount and FighterOwner, once they were drawn.
  std::optional<int16_t> fighters;
  std::optional<int16_t> owner;
  std::optional<SurveyCounts> survey;
  /// The failure that ended the run, for kError.
  std::optional<RunTimeError> failure;
  /// A close that failed after the record was saved: the run still did
  /// its job.
  std::optional<RunTimeError> close_failure;
  /// The limit as the command line gave it, for a failure that it caused.
  std::string limit_text;
  /// For kInvalidCommandLine: what was wrong, as standard error tells it,
  /// or empty for a command line without a limit.
  std::string mistake;
  /// Whether the run was an --undo.
  bool undo = false;
  /// --undo: the journal's full path, the line of the change, the fields
  /// it puts back, and (kNotUndone) those the line left.
  std::string journal_path;
  int journal_line = 0;
  std::optional<FighterFields> after;
  std::optional<FighterFields> expected;
  std::optional<JournalDamage> journal_damage;
};

/// Runs `step`, which fills `outcome` as it goes; a failure it raises
/// (memory running out among them) ends up in `outcome` as kError, with
/// what was known by then.
void RecordFailure(Outcome& outcome, const std::function<void()>& step);

/// The exit status that `outcome` ends the process with.
int ExitStatusOf(const Outcome& outcome);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_OUTCOME_H_
