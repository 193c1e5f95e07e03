// How a run ended, as one value: one kind a way of ending, each with only
// its own fields, and beside it what any kind tells on standard error.
// The report draws it; nothing else does.
#ifndef RAMPARO_TOOL_REPORT_OUTCOME_H_
#define RAMPARO_TOOL_REPORT_OUTCOME_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runtime/number_reader.h"
#include "runtime/run_time_error.h"
#include "tool/journal/journal_format.h"
#include "tool/record/draw_times.h"
#include "tool/record/sector_record.h"
#include "tool/report/step_failure.h"

namespace ramparo {

struct UndoRule;

/// The sector a run or an undo chose, and its record's fields as read
/// under the lock: what it found before it wrote, if it did, or what kept
/// a named sector from qualifying.
struct SectorFound {
  int sector = 0;
  int16_t port = 0;
  FighterFields found;
};

/// A run's change as far as it got: the sector, then the new FighterCount
/// and FighterOwner, once drawn.
struct ChangeSoFar {
  std::optional<SectorFound> at;
  std::optional<int16_t> fighters;
  std::optional<int16_t> owner;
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

/// A run that placed fighters, or (a dry run) the same search and draws
/// with nothing written.
struct Placed {
  bool dry_run = false;
  SectorFound at;
  int16_t fighters = 0;
  int16_t owner = 0;
  /// A close that failed after the record was saved: the run still did
  /// its job.
  std::optional<RunTimeError> close_failure;
};

/// A twdata.dat in which no sector has a port, told beside "nothing to
/// place" and the survey: one too short to hold sector 1's record, or one
/// whose records hold no port.
struct PortlessFile {
  /// The file's name as found, and its size as its first open found it.
  std::string name;
  int64_t size = 0;
  bool too_short = false;
  /// --exclude kept sectors unread, which may have ports.
  bool excluded = false;
};

/// Every sector was drawn and none qualifies.
struct NoSector {
  std::optional<PortlessFile> portless;
};

/// The sector that --sector named does not qualify.
struct SectorUnqualified {
  SectorFound at;
};

/// What --survey --list lists beside the counts, in ascending order, and
/// with --exclude's sectors left out as the counts leave them.
struct SurveyLists {
  /// The sectors a run can pick: a port and no fighters.
  std::vector<int> qualifying;
  /// The sectors whose fighters are tied to their own port.
  std::vector<int> tied;
};

struct Surveyed {
  SurveyCounts counts;
  std::optional<PortlessFile> portless;
  std::optional<SurveyLists> lists;
};

/// Why a run could not pick a sector that --survey --sector shows.
enum class SectorBar : uint8_t {
  kNone,
  kNoPort,
  kHasFighters,
  kExcluded,
};

/// --survey --sector: the sector's record as read, and whether a run could
/// pick it.
struct SectorShown {
  SectorFound at;
  SectorBar bar = SectorBar::kNone;
};

/// A mistake in the options (what was wrong, as standard error tells it),
/// or a command line without a limit (why none was found, for the word
/// beside the classic screen).
struct CommandLineRefused {
  std::string mistake;
  std::string no_limit;
};

struct VersionShown {};

/// The usage, which stays text even with --json.
struct HelpShown {};

/// --undo judged the newest change by its record, as `rule` says, and
/// settled it; or (a dry run) would.
struct Undone {
  const UndoRule* rule = nullptr;
  bool dry_run = false;
  SectorFound at;
  /// twdata.dat's full path, and the number of the change's line.
  std::string file;
  int change_line = 0;
  /// The fields that line says the change left.
  FighterFields expected;
  /// Where it writes: the fields it puts back, or would.
  std::optional<FighterFields> restored;
  std::optional<RunTimeError> close_failure;
  /// The number of the line it appended, which settles the change; 0 in a
  /// dry run.
  int journal_line = 0;
};

/// --undo found no change left to put back for this twdata.dat.
struct NothingToUndo {
  /// Whether the journal is there, and twdata.dat's full path.
  bool journal_found = true;
  std::string file;
};

/// --undo=N or --undo=all: one undo a step, the newest change first, under
/// one hold of the journal's lock; or (a dry run) what each would do.
struct UndoSteps {
  bool dry_run = false;
  /// The steps asked for, 0 for all.
  int asked = 0;
  /// twdata.dat's full path.
  std::string file;
  /// Each step's undo, in the order they were taken.
  std::vector<Undone> steps;
  /// No change was left before the steps asked for were taken.
  bool ran_out = false;
};

/// One change of --history: its line, and how it stands.
struct HistoryChange {
  int line = 0;
  std::string time;
  int sector = 0;
  int16_t port = 0;
  FighterFields before;
  FighterFields after;
  /// Settled: how, by the rule its undo line names, and that line's
  /// number.
  const UndoRule* settled_how = nullptr;
  int settled_by = 0;
  /// Not settled: the state of the record as it is now, which an undo
  /// would meet, and its fields.
  const UndoRule* now = nullptr;
  FighterFields found;
};

/// --history: this twdata.dat's changes in the journal, newest first.
struct History {
  std::string file;
  bool journal_found = true;
  /// The changes asked for, 0 for all (up to the most held).
  int asked = 0;
  std::vector<HistoryChange> changes;
  /// The listing stopped before the journal's start: at the count asked
  /// for, or at the most held.
  bool stopped = false;
};

/// What a run, an undo or a survey had learnt when a failure ended it,
/// for the report of that failure.
struct Progress {
  ChangeSoFar change;
  /// A survey's counts, once it began to count.
  std::optional<SurveyCounts> survey;
  /// --undo: the line that is no entry, which stops it.
  std::optional<JournalDamage> journal_damage;
  bool undo = false;
  /// --undo=N or --undo=all: the steps done and settled before the one
  /// that failed.
  std::optional<UndoSteps> undo_steps;
  /// --history: it writes nothing, and a damaged line stops its listing;
  /// the lines cut short that it passed over so far.
  bool history = false;
  std::vector<int> passed_over_lines;
};

/// A failure ended the run: it, what it did beyond its file operation,
/// and what was known by then.
struct Failed {
  RunTimeError failure;
  Aftermath aftermath;
  Progress known;
};

struct Outcome {
  std::variant<Failed, Placed, NoSector, SectorUnqualified, Surveyed,
               CommandLineRefused, VersionShown, HelpShown, Undone,
               NothingToUndo, UndoSteps, History, SectorShown>
      kind = Failed{RunTimeError(0, {}), {}, {}};
  /// Told beside any kind: the limit as the command line gave it, and
  /// what it was read as, once it was.
  std::string limit_text;
  std::optional<NumberRead> limit;
  /// The times of day the draws were seeded from, once read.
  std::optional<DrawTimes> draw_times;
  /// What the command line left unsaid about the limit, told beside the
  /// run on standard error and in the JSON.
  std::vector<std::string> notes;
  /// --undo: the journal's full path, and its lines that a crash cut short
  /// and the undo passed over.
  std::string journal_path;
  std::vector<int> passed_over;
  /// The number of the journal line the run appended, and that stays; 0
  /// for none (an undo's is its own).
  int journal_line = 0;
};

/// For std::visit over the kinds: calls the one of `handlers` that takes
/// the kind it is given.
template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

/// Runs `step`, which fills `progress` as it goes and sets `outcome`'s
/// kind at its end; a failure it raises (memory running out among them)
/// ends up in `outcome` as Failed, with `progress`.
void RecordFailure(Outcome& outcome, const Progress& progress,
                   const std::function<void()>& step);

/// The exit status that `outcome` ends the process with.
int ExitStatusOf(const Outcome& outcome);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_REPORT_OUTCOME_H_
