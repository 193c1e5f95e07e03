// --history: this twdata.dat's changes in the journal, newest first, each
// with how it was settled, or how its record stands against it now: what
// the next --undo would meet. Read from the journal's end with the undo's
// memory bound; nothing is written or appended.
#ifndef RAMPARO_TOOL_JOURNAL_HISTORY_H_
#define RAMPARO_TOOL_JOURNAL_HISTORY_H_

#include "tool/journal/journal.h"
#include "tool/record/sector_file.h"
#include "tool/report/outcome.h"

namespace ramparo {

/// The most changes listed at once: what they cost stays under a few MB.
inline constexpr int kMostHistory = 5000;

/// Locks the journal as an undo does and lists up to `asked` changes (0
/// for up to kMostHistory); `file` is only read. Damage stops it as it
/// stops an undo.
Outcome ListHistory(SectorFile& file, Journal& journal, int asked);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_JOURNAL_HISTORY_H_
