// How the sectors of twdata.dat stand: a survey, and a look at one sector,
// that write nothing.
#ifndef RAMPARO_TOOL_RECORD_SURVEY_H_
#define RAMPARO_TOOL_RECORD_SURVEY_H_

#include "tool/report/outcome.h"
#include "tool/record/sector_file.h"
#include "tool/record/sector_set.h"

namespace ramparo {

/// Reads the file once, for reading only, and counts the sectors outside
/// `excluded` (all, when null), and how many qualifying ones it holds;
/// with `list`, it lists them too. `file` must be one that reads only. A
/// failure ends up in the outcome.
Outcome SurveySectors(SectorFile& file, const SectorSet* excluded = nullptr,
                      bool list = false);

/// Reads sector `sector`'s record, for reading only, and tells whether a
/// run could pick it, or why not: the record's own reason first, then
/// `excluded`'s. `file` must be one that reads only.
Outcome ShowSector(SectorFile& file, int sector,
                   const SectorSet* excluded = nullptr);

/// The open (or once opened) `file`, in which no sector read has a port:
/// whether it is too short to hold sector 1's record, and whether
/// `excluded` sectors went unread.
PortlessFile PortlessFileOf(const SectorFile& file, bool excluded);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_RECORD_SURVEY_H_
