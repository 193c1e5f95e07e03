// twdata.dat: opening it, reading its sector records, claiming one and
// writing it back so that a failure leaves the file as it was.
#ifndef RAMPARO_TOOL_SECTOR_FILE_H_
#define RAMPARO_TOOL_SECTOR_FILE_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/timer.h"
#include "runtime/run_time_error.h"
#include "tool/journal.h"
#include "tool/journal_format.h"
#include "tool/lock_wait.h"
#include "tool/sector_record.h"

namespace ramparo {

/// What a run may do to twdata.dat.
enum class FileUse : uint8_t {
  /// Open, lock and write back.
  kWrites,
  /// A dry run: every step up to the write-back, which is left out.
  kRehearses,
  /// A survey: read, never locked or written.
  kReadsOnly,
};

struct SectorFileOptions {
  /// The directory that holds twdata.dat; "" is the current directory.
  std::string directory;
  /// How long a record lock held elsewhere is waited for, and how the
  /// wait is told.
  LockWaiting waiting;
  FileUse use = FileUse::kWrites;
};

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

/// The open twdata.dat. The destructor closes it on every way out.
class SectorFile {
 public:
  SectorFile(FileSystem& file_system, Timer& timer,
             SectorFileOptions options = {});
  ~SectorFile();
  SectorFile(const SectorFile&) = delete;
  SectorFile& operator=(const SectorFile&) = delete;

  /// Opens twdata.dat, whatever the case of its name; falls back to
  /// writing only, then reading only, when access is refused. Only a
  /// regular file will do. Where there is no twdata.dat, 53 "File not
  /// found": a missing file is never made.
  void OpenSectorFile();
  /// All 126 bytes at `position`; those beyond the end of the file are 0.
  void ReadSectorRecord(int32_t position, SectorRecord& record);
  /// The records of sectors 1 to 1000, in one pass over the file.
  void ReadAllSectorRecords(std::vector<SectorRecord>& records);
  /// Locks the record at `position` against other writers (shared when the
  /// file could be opened for reading only), waiting a bounded time for one
  /// that holds it, then 70 "Permission denied"; reads it again under the
  /// lock into `record` and keeps that for the write-back. Whether it still
  /// qualifies. The lock lasts until the file is closed. A dry run asks
  /// whether the record is locked, and waits as long, but takes no lock.
  bool ClaimSectorRecord(int32_t position, SectorRecord& record);
  /// Stores the fighter fields of the claimed record at `position`, with
  /// every other byte as the claim read it. A record that lengthens the
  /// file goes in whole. The change reaches stable storage before this
  /// returns; on any failure what was written is put back first. With a
  /// `journal` step, its line goes in ahead of the change or behind it;
  /// a failure of either takes the other back where that can be done, and
  /// is raised with what became of both. A dry run meets every refusal up
  /// to the write itself, and writes nothing.
  void WriteSectorRecord(int32_t position, const SectorRecord& record,
                         JournalStep* journal = nullptr);
  /// Releases the file and its lock; does nothing when not open. A close
  /// that fails after a write-back reached stable storage changes nothing
  /// in the file: its failure comes back instead of failing the run.
  std::optional<RunTimeError> CloseSectorFile();

  bool is_open() const { return open_; }
  FileAccess access() const { return access_; }
  FileUse use() const { return options_.use; }
  /// The name twdata.dat was found under, once found.
  const std::string& name() const { return name_; }
  /// twdata.dat's full path, as the messages and the journal name it.
  std::string FullPath();
  /// The file's identity, once it is open.
  const FileIdentity& identity() const { return identity_; }
  /// The identity of twdata.dat, found as the first open finds it but
  /// without opening it; none when there is none.
  std::optional<FileIdentity> LookUpIdentity();

 private:
  struct Claim {
    int32_t position;
    SectorRecord as_read;  ///< the record as read under the lock
    std::size_t in_file;   ///< how many of its bytes the file held
  };

  void OpenDirectory();
  void CloseDirectory();
  /// Read and write, else write only, else read only.
  IoStatus OpenWithFallBack(const std::string& name);
  /// Write only, else read only, once read and write was `refused`.
  [[gnu::cold]] IoStatus OpenWithLesserAccess(const std::string& name,
                                              IoStatus refused);
  /// Fails the step `step` for `status`, with the file's path, the OS's
  /// words and the sector of `position` when one is given.
  [[noreturn, gnu::cold]] void Fail(IoStatus status, FileStep step,
                                    FailSite place, int32_t position = 0);
  /// The same for a refusal of the program's own, for `reason`.
  [[noreturn, gnu::cold]] void Refuse(ErrorCode code, FileStep step,
                                      FailSite place, std::string reason,
                                      int32_t position = 0);
  FailureCause CauseOf(IoStatus status, FileStep step, int32_t position);
  /// The first open of the run, or one after the file went away. Cold, as
  /// is every path a rejected candidate never takes, so that later opens
  /// stay short.
  [[gnu::cold]] void FindAndOpen();
  /// Takes the file just opened under `name`; the first time, only if it is
  /// a regular file.
  void Found(const std::string& name);
  /// An open while open (55), or the first of the run.
  [[gnu::cold]] void OpenFirstTime();
  /// A later open whose first attempt gave `status`.
  [[gnu::cold]] void ReopenAfter(IoStatus status);
  void RequireOpen() const;
  /// A read at a position below 1, or while not open.
  [[noreturn, gnu::cold]] void RefuseRead(int32_t position) const;
  /// `count` bytes at `offset`; those beyond the end of the file are 0.
  /// How many the file held.
  std::size_t ReadAt(int64_t offset, uint8_t* bytes, std::size_t count) {
    std::size_t done = 0;
    const IoStatus status =
        file_system_.ReadAt(handle_, offset, bytes, count, &done);
    // Nearly every read brings the whole range at once; a short read and a
    // lock held elsewhere are dealt with out of line.
    if (status.ok() && done == count) [[likely]]
      return count;
    return ReadOn(offset, bytes, count, status, done);
  }
  /// The rest of a read whose first attempt gave `status` and `done` bytes.
  [[gnu::cold]] std::size_t ReadOn(int64_t offset, uint8_t* bytes,
                                   std::size_t count, IoStatus status,
                                   std::size_t done);
  /// Repeats `attempt`, whose first try gave `first`, while another
  /// process holds the record at `position`, for at most the patience.
  IoStatus WhileHeldElsewhere(IoStatus first, int32_t position,
                              const std::function<IoStatus()>& attempt);
  /// Takes the change's journal line back out once the change failed, or
  /// keeps it where the change stays: `failure` with what became of it.
  [[noreturn]] void FailWithJournal(const RunTimeError& failure,
                                    JournalStep& journal);
  /// An undo's line that failed after its put-back: the put-back goes
  /// back, unless the line stays and says it was made.
  [[noreturn]] void FailBehind(const RunTimeError& failure, int64_t offset,
                               const SectorRecord& as_read, int64_t old_size,
                               bool within);
  void WriteWithinFile(int64_t offset, const SectorRecord& record,
                       const SectorRecord& as_read);
  void WriteLengthening(int64_t offset, const SectorRecord& record,
                        const SectorRecord& as_read, int64_t old_size);
  /// Writes `count` bytes of `as_read` back from record offset `from`;
  /// whether all of them went.
  bool PutBack(int64_t offset, const SectorRecord& as_read, std::size_t from,
               std::size_t count);
  /// Flushes what a put-back wrote.
  void FlushPutBack();
  struct Undo {
    bool whole = true;  ///< the file holds again what it held
    int64_t left_at_end = 0;  ///< bytes the file is still longer by
  };
  /// Undoes a lengthening write-back: the bytes that lay within the old
  /// size, then the old size, unless the file has meanwhile grown past the
  /// record (that is another writer's data), then the flush. Each step is
  /// tried even when one before it failed.
  Undo UndoLengthening(int64_t offset, const SectorRecord& as_read,
                       int64_t old_size, std::size_t written);
  /// `cause` with what became of the change at `offset`: `put_back`, or
  /// not, in which case the record as it now stands goes with it.
  FailureCause WithAftermath(FailureCause cause, int64_t offset, bool put_back,
                             int64_t left_at_end);
  /// The record at `offset` as the file holds it now, where it can be
  /// read, for a report of a change that did not go back.
  std::vector<uint8_t> RecordNow(int64_t offset);
  /// Fails a change at `offset` that was `put_back`, or could not be.
  [[noreturn]] void FailChange(ErrorCode code, FailSite place, IoStatus status,
                               FileStep step, int64_t offset, bool put_back,
                               int64_t left_at_end = 0);
  /// Fails a write that failed or came up short; `wrote` whether any byte
  /// went.
  [[noreturn]] void FailWrite(IoStatus status, int64_t offset, bool wrote,
                              bool put_back, int64_t left_at_end = 0);
  /// A close that failed: given back when the record was `saved`, else
  /// raised.
  [[gnu::cold]] std::optional<RunTimeError> FailClose(IoStatus status,
                                                      bool saved);
  void CloseQuietly();

  FileSystem& file_system_;
  Timer& timer_;
  SectorFileOptions options_;
  DirectoryHandle directory_ = 0;
  bool directory_open_ = false;
  std::string name_;  ///< the name found by the first open, once found
  FileIdentity identity_;
  FileHandle handle_ = 0;
  /// What every open asks for first.
  FileAccess first_access_;
  FileAccess access_ = FileAccess::kReadWrite;
  /// Why the open had to make do with less than reading and writing.
  IoStatus refusal_;
  bool open_ = false;
  std::optional<Claim> claim_;
  bool saved_ = false;  ///< a write-back reached stable storage
};

// The calls every rejected candidate makes, inline: a run may make
// thousands of them.

inline void SectorFile::OpenSectorFile() {
  if (open_ || name_.empty()) [[unlikely]]
    return OpenFirstTime();
  // Later opens of the run go straight to the name found by the first.
  const IoStatus status =
      file_system_.OpenFile(directory_, name_, first_access_, &handle_);
  if (!status.ok()) [[unlikely]]
    return ReopenAfter(status);
  access_ = first_access_;
  open_ = true;
}

inline void SectorFile::ReadSectorRecord(int32_t position,
                                         SectorRecord& record) {
  if (position < 1 || !open_) [[unlikely]]
    RefuseRead(position);
  ReadAt(position - 1, record.bytes.data(), kRecordSize);
}

inline std::optional<RunTimeError> SectorFile::CloseSectorFile() {
  if (!open_) return std::nullopt;
  open_ = false;
  claim_.reset();
  const bool saved = saved_;
  saved_ = false;
  const IoStatus status = file_system_.CloseFile(handle_);
  if (!status.ok()) [[unlikely]]
    return FailClose(status, saved);
  return std::nullopt;
}

}  // namespace ramparo

#endif  // RAMPARO_TOOL_SECTOR_FILE_H_
