#include "tool/outcome.h"

#include <new>

#include "runtime/program_end.h"
#include "tool/fail_places.h"
#include "tool/undo_table.h"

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

void RecordFailure(Outcome& outcome, const std::function<void()>& step) {
  try {
    try {
      step();
    } catch (const std::bad_alloc&) {
      RaiseRunTimeError(kOutOfMemory, places::kOutOfMemory);
    }
  } catch (const RunTimeError& error) {
    outcome.result = Result::kError;
    outcome.failure = error;
    outcome.aftermath = AftermathOf(error);
  }
}

int ExitStatusOf(const Outcome& outcome) {
  switch (outcome.result) {
    case Result::kDone:
    case Result::kDryRun:
    case Result::kVersion:
    case Result::kHelp:
      return kExitDone;
    case Result::kUndo:
      return outcome.undo_rule->exit_status;
    case Result::kNoSector:
    case Result::kSectorUnqualified:
    case Result::kNothingToUndo:
      return kExitNoSector;
    case Result::kSurvey:
      return outcome.survey && outcome.survey->qualifying > 0 ? kExitDone
                                                              : kExitNoSector;
    case Result::kInvalidCommandLine:
      return kExitBadCommandLine;
    case Result::kError:
      break;
  }
  return outcome.failure ? ExitStatusFor(outcome.failure->error_number())
                         : ExitStatusFor(0);
}

}  // namespace ramparo
