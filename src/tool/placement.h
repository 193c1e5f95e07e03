// The tool's job: port fighters for one random sector.
#ifndef RAMPARO_TOOL_PLACEMENT_H_
#define RAMPARO_TOOL_PLACEMENT_H_

#include <string_view>

#include "runtime/clock.h"
#include "runtime/console.h"
#include "tool/random_choices.h"
#include "tool/sector_file.h"

namespace ramparo {

enum class PlacementResult { kDone, kNoSectorFound };

/// Searches, draws, writes back and reports. Failures travel as
/// RunTimeError; the file is closed by `file`'s owner on the way out.
PlacementResult PlacePortFighters(std::string_view limit_text,
                                  Console& console, SectorFile& file,
                                  Clock& clock, RandomState& random);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_PLACEMENT_H_
