// The tool's job: port fighters for one random sector.
#ifndef RAMPARO_TOOL_RECORD_PLACEMENT_H_
#define RAMPARO_TOOL_RECORD_PLACEMENT_H_

#include <string_view>

#include "platform/clock.h"
#include "runtime/console.h"
#include "tool/journal/journal.h"
#include "tool/report/outcome.h"
#include "tool/record/random_choices.h"
#include "tool/record/sector_file.h"
#include "tool/record/sector_set.h"

namespace ramparo {

/// What a placement works with: the screen, twdata.dat, the clock and the
/// draws, and the journal where there is one.
struct PlacementTools {
  Console& console;
  SectorFile& file;
  Clock& clock;
  RandomState& random;
  Journal* journal = nullptr;
};

/// What the command line chose in place of the draws.
struct PlacementChoices {
  /// Sectors a draw passes over without reading them, or null.
  const SectorSet* excluded = nullptr;
  /// The sector to place at: no sector is drawn.
  std::optional<int> sector;
  /// The count to place: none is drawn, and no limit is read.
  std::optional<int16_t> fighters;
};

/// Searches, draws, writes back (a dry run leaves that out) and prints the
/// lines about the chosen sector as it goes; the end lines are the
/// report's. With a journal, the change is made only together with its
/// line there. A failure ends up in the outcome, with what was known by
/// then; the file is closed by `file`'s owner.
Outcome PlacePortFighters(const PlacementTools& tools,
                          std::string_view limit_text,
                          const PlacementChoices& choices = {});

}  // namespace ramparo

#endif  // RAMPARO_TOOL_RECORD_PLACEMENT_H_
