#include "tool/report/outcome.h"

#include <algorithm>
#include <new>

#include "runtime/program_end.h"
#include "tool/report/fail_places.h"
#include "tool/journal/undo_table.h"

namespace ramparo {

namespace {

enum : int {
  kExitDone = 0,
  /// No sector qualifies, or not the one named; for an undo, none to take
  /// back.
  kExitNoSector = 1,
  /// No limit on the command line, or a mistake in the options.
  kExitBadCommandLine = 2,
};

}  // namespace

void RecordFailure(Outcome& outcome, const Progress& progress,
                   const std::function<void()>& step) {
  try {
    try {
      step();
    } catch (const std::bad_alloc&) {
      RaiseRunTimeError(kOutOfMemory, places::kOutOfMemory);
    }
  } catch (const RunTimeError& error) {
    outcome.kind = Failed{error, AftermathOf(error), progress};
  }
}

int ExitStatusOf(const Outcome& outcome) {
  return std::visit(
      Overloaded{
          [](const Failed& failed) {
            return ExitStatusFor(failed.failure.error_number());
          },
          [](const NoSector&) { return int{kExitNoSector}; },
          [](const SectorUnqualified&) { return int{kExitNoSector}; },
          [](const NothingToUndo&) { return int{kExitNoSector}; },
          [](const Surveyed& survey) {
            return survey.counts.qualifying > 0 ? int{kExitDone}
                                                : int{kExitNoSector};
          },
          [](const CommandLineRefused&) { return int{kExitBadCommandLine}; },
          [](const Undone& undone) { return undone.rule->exit_status; },
          [](const History& history) {
            return history.journal_found ? int{kExitDone} : int{kExitNoSector};
          },
          [](const UndoSteps& steps) {
            // A step refused as changed since, or fewer changes left than
            // the count asked for.
            int status = steps.ran_out && steps.asked > 0 ? int{kExitNoSector}
                                                          : int{kExitDone};
            for (const Undone& step : steps.steps)
              status = std::max(status, step.rule->exit_status);
            return status;
          },
          [](const auto&) { return int{kExitDone}; },
      },
      outcome.kind);
}

}  // namespace ramparo
