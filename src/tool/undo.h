// --undo: the newest change in the journal for this twdata.dat, put back
// with the same safe write-back as a run, or left where the record has
// changed since.
#ifndef RAMPARO_TOOL_UNDO_H_
#define RAMPARO_TOOL_UNDO_H_

#include "platform/clock.h"
#include "tool/journal.h"
#include "tool/outcome.h"
#include "tool/sector_file.h"

namespace ramparo {

/// Locks the journal, finds the change, claims its record as a run would
/// and compares the fields with what the change wrote; only when they
/// match puts back what the change found, and appends a line that names
/// the line it undid. A dry run does all but the write and the append. A
/// failure ends up in the outcome; `file`'s owner closes the file.
Outcome UndoNewestChange(SectorFile& file, Journal& journal, Clock& clock);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_UNDO_H_
