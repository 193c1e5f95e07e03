// How a run ended, as one value: what it was, what was known by then, and
// the failure if there was one. The report draws it; nothing else does.
#ifndef RAMPARO_TOOL_OUTCOME_H_
#define RAMPARO_TOOL_OUTCOME_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <vector>

#include "runtime/number_reader.h"
#include "runtime/run_time_error.h"
#include "tool/journal_format.h"
#include "tool/sector_record.h"
#include "tool/step_failure.h"

namespace ramparo {

enum class Result : uint8_t {
  kDone,
  /// The same search and draws, nothing written.
  kDryRun,
  /// Every sector was drawn and none qualifies.
  kNoSector,
  /// The sector that --sector named does not qualify.
  kSectorUnqualified,
  kSurvey,
  kError,
  /// No limit on the command line, or a mistake in the options.
  kInvalidCommandLine,
  kVersion,
  /// The usage, which stays text even with --json.
  kHelp,
  /// --undo judged a change by its record, as undo_rule says.
  kUndo,
  /// --undo found no change left to put back for this twdata.dat.
  kNothingToUndo,
};

struct SurveyCounts {
  /// Sectors 1 to 1000 that have a port.
  int ports = 0;
  /// Of those, the ones with no fighters: the ones a run can pick.
  int qualifying = 0;
  /// Of those with fighters, the ones whose fighters are tied to their own
  /// port (owner = port + 1151 in 16 bits, mode 1).
  int tied_to_port = 0;
  /// With --exclude: the qualifying sectors it kept out of the counts.
  std::optional<int> excluded;
};

struct Outcome {
  Result result = Result::kError;
  /// Once a sector was chosen: a run's, or the undone change's.
  std::optional<int> sector;
  int16_t port = 0;
  /// The three fields as read under the lock, once a sector was chosen:
  /// what a run or an undo found before it wrote, if it did, or what kept
  /// a named sector from qualifying.
  FighterFields found;
  /// The new FighterCount and FighterOwner, once drawn.
  std::optional<int16_t> fighters;
  std::optional<int16_t> owner;
  std::optional<SurveyCounts> survey;
  /// The failure that ended the run, for kError, and what it did beyond
  /// its file operation.
  std::optional<RunTimeError> failure;
  Aftermath aftermath;
  /// A close that failed after the record was saved: the run still did
  /// its job.
  std::optional<RunTimeError> close_failure;
  /// The limit as the command line gave it, for a failure that it caused,
  /// and what it was read as, once it was.
  std::string limit_text;
  std::optional<NumberRead> limit;
  /// For kInvalidCommandLine: what was wrong, as standard error tells it,
  /// or empty for a command line without a limit.
  std::string mistake;
  /// For a command line without a limit: why none was found, for the word
  /// beside the classic screen.
  std::string no_limit;
  /// Whether the run was an --undo, and whether that undo was a dry run
  /// (a run's dry run is kDryRun).
  bool undo = false;
  bool dry_run = false;
  /// --undo: the journal's full path, whether it is there, and
  /// twdata.dat's full path.
  std::string journal_path;
  bool journal_found = true;
  std::string undo_file;
  /// For kUndo: the rule of the record's state.
  const UndoRule* undo_rule = nullptr;
  /// --undo: the number of the change's line, and the fields that line
  /// says the change left.
  int change_line = 0;
  std::optional<FighterFields> expected;
  /// --undo, where it writes: the fields it puts back, or would.
  std::optional<FighterFields> restored;
  /// --undo: the line that is no entry, which stops it.
  std::optional<JournalDamage> journal_damage;
  /// The journal's lines that a crash cut short and the undo passed over.
  std::vector<int> passed_over;
};

/// Runs `step`, which fills `outcome` as it goes; a failure it raises
/// (memory running out among them) ends up in `outcome` as kError, with
/// what was known by then.
void RecordFailure(Outcome& outcome, const std::function<void()>& step);

/// The exit status that `outcome` ends the process with.
int ExitStatusOf(const Outcome& outcome);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_OUTCOME_H_
