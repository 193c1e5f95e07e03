// The write-back of one claimed record into the open twdata.dat, with the
// journal's line that goes with it. Every place in the file is a byte
// offset from its start. The transaction keeps these rules; each step's
// comment names the rule it keeps:
//
//  (1) A journalled run's line is whole and flushed in the journal before
//      the first byte of the record is written.
//  (2) Only the three fighter fields of a record within the file are
//      written; a record that lengthens the file goes in whole, its room
//      reserved first, so that a full medium refuses all of it.
//  (3) A change counts only once flushed: a write-back returns only after
//      its flush (or on a file system that cannot flush at all).
//  (4) A change that fails is put back: its bytes as the claim read them,
//      and the file cut back to its old length, unless it has grown past
//      the record meanwhile: those bytes are another writer's.
//  (5) A put-back counts only once flushed: one that could not be written
//      whole or flushed is told as failed, with the record as it now reads.
//  (6) A run's line is cut back out of the journal only once its change is
//      put back (5); a change that stays keeps its line, which is true.
//  (7) A cut-back counts only once flushed: a line that could not be cut,
//      or whose cut could not be flushed, is told as left.
//  (8) An undo's line follows its put-back once that is flushed (3); should
//      the line fail, the put-back goes back (4, 5), unless the line stays
//      (7), which says the put-back was made: then it stays made.
//  (9) A signal meanwhile ends the run only once the file holds the whole
//      change, flushed, or none of it; after a flushed change it waits
//      until the run has reported it.
// (10) Every failure is raised with what became of the record and of the
//      line, so that both faults of a double fault are told.
#ifndef RAMPARO_TOOL_RECORD_RECORD_WRITE_BACK_H_
#define RAMPARO_TOOL_RECORD_RECORD_WRITE_BACK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_system.h"
#include "tool/journal/journal.h"
#include "tool/journal/journal_format.h"
#include "tool/record/sector_record.h"

namespace ramparo {

/// The journal line that goes with a write-back (rules 1, 6, 7 and 8).
struct JournalStep {
  enum class Order : uint8_t {
    /// A run's change: its line goes in ahead of it.
    kAhead,
    /// An undo's put-back: its line goes in behind it.
    kBehind,
  };
  Journal& journal;
  JournalEntry entry;
  Order order;
};

/// A record as its claim read it under the lock.
struct ClaimedRecord {
  /// Where the record starts in the file.
  int64_t offset = 0;
  SectorRecord as_read;
  /// How many of its bytes the file held.
  std::size_t in_file = 0;
};

/// The open twdata.dat, as the sector file hands it to a write-back.
struct WriteBackFile {
  FileSystem& file_system;
  FileHandle handle;
  /// twdata.dat's full path, asked for only by a failure.
  std::function<std::string()> full_path;
  /// Closes the file quietly: a full medium closes it before the report.
  std::function<void()> close;
};

/// Stores the fighter fields of `record` over `claimed`, with every other
/// byte as the claim read it, in a file whose status before the write is
/// `status`, with the `journal` step where there is one, as the rules above
/// say; a failure is raised as a StepFailure with what became of both.
void WriteBackRecord(const WriteBackFile& file, const ClaimedRecord& claimed,
                     const SectorRecord& record, const FileStatus& status,
                     JournalStep* journal);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_RECORD_RECORD_WRITE_BACK_H_
