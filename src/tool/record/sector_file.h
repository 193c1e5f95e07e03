// record/: twdata.dat's records: the file, the search, the draws, the
// write-back, the survey and the set of sectors --exclude keeps out.
//
// twdata.dat: finding and opening it, reading its sector records, and
// claiming one under its lock for the write-back
// (tool/record/record_write_back.h), which leaves the file as it was on
// any failure.
#ifndef RAMPARO_TOOL_RECORD_SECTOR_FILE_H_
#define RAMPARO_TOOL_RECORD_SECTOR_FILE_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/timer.h"
#include "runtime/run_time_error.h"
#include "tool/record/lock_wait.h"
#include "tool/record/record_write_back.h"
#include "tool/record/sector_record.h"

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

/// The open twdata.dat. The destructor closes it on every way out. Its
/// calls take a record's 1-based position (RecordPosition); every step
/// within them takes the byte offset, one below it.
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
  /// Writes the claimed record at `position` back (WriteBackRecord), once
  /// the file is still one that takes the write: a regular file, opened
  /// for writing, that still holds the record as the claim read it. A dry
  /// run meets every refusal up to the write itself, and writes nothing.
  void WriteSectorRecord(int32_t position, const SectorRecord& record,
                         JournalStep* journal = nullptr);
  /// Releases the file and its lock; does nothing when not open. A close
  /// that fails after a write-back reached stable storage changes nothing
  /// in the file: its failure comes back instead of failing the run.
  std::optional<RunTimeError> CloseSectorFile();

  FileUse use() const { return options_.use; }
  /// The name twdata.dat was found under, once found.
  const std::string& name() const { return name_; }
  /// twdata.dat's full path, as the messages and the journal name it.
  std::string FullPath();
  /// The file's identity, once it is open.
  const FileIdentity& identity() const { return identity_; }
  /// The file's size as the first open found it.
  int64_t size_at_first_open() const { return size_at_first_open_; }
  /// The identity of twdata.dat, found as the first open finds it but
  /// without opening it; none when there is none.
  std::optional<FileIdentity> LookUpIdentity();
  /// The identity of the folder that holds twdata.dat, once held.
  std::optional<FileIdentity> LookUpFolderIdentity();

 private:
  /// The name found by the first open, or before it the one looked for.
  std::string NameOrWanted() const;
  void OpenDirectory();
  void CloseDirectory();
  /// Read and write, else write only, else read only.
  IoStatus OpenWithFallBack(const std::string& name);
  /// Write only, else read only, once read and write was `refused`.
  IoStatus OpenWithLesserAccess(const std::string& name, IoStatus refused);
  /// Fails the step `step` for `status`, with the file's path, the OS's
  /// words and the sector whose record starts at `offset`, where one is
  /// given and one does.
  [[noreturn]] void Fail(IoStatus status, FileStep step, FailSite place,
                         std::optional<int64_t> offset = {});
  /// A lock on the record at `offset` refused with `status`: held
  /// elsewhere, not given by the file system, or refused otherwise.
  [[noreturn]] void FailLock(IoStatus status, int64_t offset);
  /// The same for a refusal of the program's own, for `reason`.
  [[noreturn]] void Refuse(ErrorCode code, FileStep step, FailSite place,
                           std::string reason,
                           std::optional<int64_t> offset = {});
  /// Raises `code` at `place` for `cause`, naming the sector of `offset`.
  [[noreturn]] void Raise(ErrorCode code, FailSite place, FailureCause cause,
                          std::optional<int64_t> offset);
  FailureCause CauseOf(IoStatus status, FileStep step);
  /// The first open of the run, or one after the file went away.
  void FindAndOpen();
  /// Takes the file just opened under `name`; the first time, only if it is
  /// a regular file.
  void Found(const std::string& name);
  /// A file of `status` with more names than its folder lets it have
  /// (75).
  void RefuseHardLinks(const FileStatus& status, std::optional<int64_t> offset);
  /// A folder holding twdata.dat under `names`, two or more (75).
  [[noreturn]] void RefuseNamesInManyCases(
      const std::vector<std::string>& names);
  /// An open while open (55), or the first of the run.
  void OpenFirstTime();
  /// A later open whose first attempt gave `status`.
  void ReopenAfter(IoStatus status);
  void RequireOpen() const;
  /// A read at a position below 1, or while not open.
  [[noreturn]] void RefuseRead(int32_t position) const;
  /// `count` bytes at `offset`; those beyond the end of the file are 0.
  /// How many the file held.
  std::size_t ReadAt(int64_t offset, uint8_t* bytes, std::size_t count) {
    std::size_t done = 0;
    const IoStatus status =
        file_system_.ReadAt(handle_, offset, bytes, count, &done);
    // Nearly every read brings the whole range at once; a short read and a
    // lock held elsewhere are dealt with out of line.
    if (status.ok() && done == count) return count;
    return ReadOn(offset, bytes, count, status, done);
  }
  /// The rest of a read whose first attempt gave `status` and `done` bytes.
  std::size_t ReadOn(int64_t offset, uint8_t* bytes, std::size_t count,
                     IoStatus status, std::size_t done);
  /// Repeats `attempt`, whose first try gave `first`, while another
  /// process holds the record at `offset`, for at most the patience.
  IoStatus WhileHeldElsewhere(IoStatus first, int64_t offset,
                              const std::function<IoStatus()>& attempt);
  /// A close that failed: given back when the record was `saved`, else
  /// raised.
  std::optional<RunTimeError> FailClose(IoStatus status, bool saved);
  void CloseQuietly();

  FileSystem& file_system_;
  Timer& timer_;
  SectorFileOptions options_;
  DirectoryHandle directory_ = 0;
  bool directory_open_ = false;
  std::string name_;  ///< the name found by the first open, once found
  FileIdentity identity_;
  /// The status of the held folder, as the first open found it.
  FileStatus folder_;
  int64_t size_at_first_open_ = 0;
  FileHandle handle_ = 0;
  /// What every open asks for first.
  FileAccess first_access_;
  FileAccess access_ = FileAccess::kReadWrite;
  /// Why the open had to make do with less than reading and writing.
  IoStatus refusal_;
  bool open_ = false;
  std::optional<ClaimedRecord> claim_;
  bool saved_ = false;  ///< a write-back reached stable storage
};

// The calls every rejected candidate makes, inline: a run may make
// thousands of them.

inline void SectorFile::OpenSectorFile() {
  if (open_ || name_.empty()) return OpenFirstTime();
  // Later opens of the run go straight to the name found by the first.
  const IoStatus status =
      file_system_.OpenFile(directory_, name_, first_access_, &handle_);
  if (!status.ok()) return ReopenAfter(status);
  access_ = first_access_;
  open_ = true;
}

inline void SectorFile::ReadSectorRecord(int32_t position,
                                         SectorRecord& record) {
  if (position < 1 || !open_) RefuseRead(position);
  ReadAt(position - 1, record.bytes.data(), kRecordSize);
}

inline std::optional<RunTimeError> SectorFile::CloseSectorFile() {
  if (!open_) return std::nullopt;
  open_ = false;
  claim_.reset();
  const bool saved = saved_;
  saved_ = false;
  const IoStatus status = file_system_.CloseFile(handle_);
  if (!status.ok()) return FailClose(status, saved);
  return std::nullopt;
}

}  // namespace ramparo

#endif  // RAMPARO_TOOL_RECORD_SECTOR_FILE_H_
