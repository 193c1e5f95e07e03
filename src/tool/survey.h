// How the sectors of twdata.dat stand: a survey that writes nothing.
#ifndef RAMPARO_TOOL_SURVEY_H_
#define RAMPARO_TOOL_SURVEY_H_

#include <optional>

#include "tool/sector_file.h"

namespace ramparo {

struct SurveyCounts {
  /// Sectors 1 to 1000 that have a port.
  int ports = 0;
  /// Of those, the ones with no fighters: the ones a run can pick.
  int qualifying = 0;
  /// Of those with fighters, the ones whose fighters are tied to their own
  /// port (owner = port + 1151 in 16 bits, mode 1).
  int tied_to_port = 0;
};

/// Reads the file once, for reading only; nothing when there is no
/// twdata.dat. `file` must be one that reads only.
std::optional<SurveyCounts> SurveySectors(SectorFile& file);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_SURVEY_H_
