// The write-back of one claimed record into the open twdata.dat, so that
// a failure leaves the file as it was: the room of a record that lengthens
// the file reserved first, the write, the flush, and on any failure the
// put-back and the cut-back; with the journal's line ahead of a run's
// change or behind an undo's put-back. Every place in the file is a byte
// offset from its start.
#ifndef RAMPARO_TOOL_RECORD_WRITE_BACK_H_
#define RAMPARO_TOOL_RECORD_WRITE_BACK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_system.h"
#include "tool/journal.h"
#include "tool/journal_format.h"
#include "tool/sector_record.h"

namespace ramparo {

/// The journal line that goes with a write-back, so that the journal
/// always holds every change that may have reached the file.
struct JournalStep {
  enum class Order : uint8_t {
    /// A run's change: its line is in the journal, flushed, before the
    /// first byte of the record is written, and taken out again should the
    /// change fail and go back.
    kAhead,
    /// An undo's put-back: its line follows once the put-back is flushed;
    /// should the line fail, the put-back goes back too.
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
/// byte as the claim read it; a record that lengthens the file, whose
/// status before the write is `status`, goes in whole. The change reaches
/// stable storage before this returns; on any failure what was written is
/// put back first, and the failure is raised as a StepFailure with what
/// became of the record. With a `journal` step, its line goes in ahead of
/// the change or behind it; a failure of either takes the other back where
/// that can be done, and is raised with what became of both. A signal that
/// comes meanwhile ends the run only once the file holds the whole change,
/// flushed, or none of it; after a change that reached stable storage it
/// waits until the run ends.
void WriteBackRecord(const WriteBackFile& file, const ClaimedRecord& claimed,
                     const SectorRecord& record, const FileStatus& status,
                     JournalStep* journal);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_RECORD_WRITE_BACK_H_
