// --undo: the newest change in the journal for this twdata.dat that is not
// settled yet, judged by what its record holds now: put back with the same
// safe write-back as a run, or found as it stood before the run, or left
// where it has changed since; each way, settled by a line of its own.
#ifndef RAMPARO_TOOL_JOURNAL_UNDO_H_
#define RAMPARO_TOOL_JOURNAL_UNDO_H_

#include "platform/clock.h"
#include "tool/journal/journal.h"
#include "tool/report/outcome.h"
#include "tool/record/sector_file.h"

namespace ramparo {

/// Locks the journal, finds the change, claims its record as a run would
/// and compares its three fields with the change's line: all as after it,
/// or torn between before and after, they are put back; all as before it, or
/// anything else, nothing is written. A line that names the change's line
/// then settles it. A dry run does all but the write and the append. A
/// failure ends up in the outcome; `file`'s owner closes the file.
Outcome UndoNewestChange(SectorFile& file, Journal& journal, Clock& clock);

/// --undo=N: the `asked` newest changes not settled (0 for all), one undo
/// each by the same table, the journal locked from the first to the last;
/// it stops early when none is left. A failure at a step leaves the steps
/// before it done and settled, and the failing one as a single undo's
/// failure leaves it; the outcome's Failed names the steps done. A dry run
/// sees its earlier steps as done: their lines settled, their records put
/// back, in memory alone.
Outcome UndoChangesInSteps(SectorFile& file, Journal& journal, Clock& clock,
                           int asked);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_JOURNAL_UNDO_H_
