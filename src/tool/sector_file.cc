#include "tool/sector_file.h"

#include <algorithm>

#include "platform/process_signals.h"
#include "tool/file_error_codes.h"
#include "tool/fail_places.h"

namespace ramparo {

namespace {

/// A failing step raises its error; no error code travels back.
[[noreturn]] void Raise(IoFault fault, FileOperation operation,
                        FailSite place) {
  RaiseRunTimeError(ErrorCodeFor(fault, operation), place);
}

/// How long to wait between attempts on a record lock held elsewhere.
constexpr std::chrono::milliseconds kLockRetryStep(10);

constexpr std::size_t kFighterFieldsSize =
    kFighterFieldsEnd - kFighterFieldsBegin;

}  // namespace

SectorFile::SectorFile(FileSystem& file_system, Timer& timer,
                       SectorFileOptions options)
    : file_system_(file_system), timer_(timer), options_(std::move(options)) {}

SectorFile::~SectorFile() {
  // On the fatal end the file is closed quietly; its lock goes with it.
  CloseQuietly();
  CloseDirectory();
}

void SectorFile::CloseQuietly() {
  if (!open_) return;
  open_ = false;
  claim_.reset();
  file_system_.CloseFile(handle_);
}

void SectorFile::OpenDirectory() {
  if (directory_open_) return;
  const IoFault fault =
      file_system_.OpenDirectory(options_.directory, &directory_);
  if (fault != IoFault::kNone) {
    // The directory the run was started in is gone, or never was.
    if (options_.directory.empty())
      RaiseRunTimeError(kDeviceUnavailable, places::kNoWorkingDirectory);
    Raise(fault, FileOperation::kDirectory, places::kNamedDirectory);
  }
  directory_open_ = true;
}

void SectorFile::CloseDirectory() {
  if (!directory_open_) return;
  directory_open_ = false;
  file_system_.CloseDirectory(directory_);
}

IoFault SectorFile::OpenWithFallBack(const std::string& name) {
  const FileAccess first =
      options_.reads_only ? FileAccess::kReadOnly : FileAccess::kReadWrite;
  const IoFault fault = file_system_.OpenFile(directory_, name, first, &handle_);
  if (fault == IoFault::kNone) {
    access_ = first;
    open_ = true;
    return fault;
  }
  if (options_.reads_only ||
      (fault != IoFault::kAccessDenied && fault != IoFault::kSharingViolation))
    return fault;
  return OpenWithLesserAccess(name);
}

IoFault SectorFile::OpenWithLesserAccess(const std::string& name) {
  IoFault last = IoFault::kNone;
  for (FileAccess access : {FileAccess::kWriteOnly, FileAccess::kReadOnly}) {
    last = file_system_.OpenFile(directory_, name, access, &handle_);
    if (last == IoFault::kNone) {
      access_ = access;
      open_ = true;
      return last;
    }
    if (last != IoFault::kAccessDenied && last != IoFault::kSharingViolation)
      return last;
  }
  return last;
}

bool SectorFile::Found(const std::string& name) {
  if (name_.empty()) {
    // Checked once, at the first open: later opens of the run cost only
    // the open itself, and the write-back looks again.
    FileStatus status;
    const IoFault fault = file_system_.GetFileStatus(handle_, &status);
    if (fault != IoFault::kNone) {
      CloseQuietly();
      Raise(fault, FileOperation::kOpen, places::kFirstOpen);
    }
    if (!status.regular) {
      CloseQuietly();
      RaiseRunTimeError(kPathFileAccessError, places::kNotRegularFile);
    }
    name_ = name;
  }
  return true;
}

bool SectorFile::OpenSectorFile() {
  if (open_) RaiseRunTimeError(kFileAlreadyOpen, places::kOpenWhileOpen);

  // Later opens of the run go straight to the name found by the first.
  if (!name_.empty()) {
    const IoFault fault = OpenWithFallBack(name_);
    if (fault == IoFault::kNone) return true;
    if (fault != IoFault::kNotFound)
      Raise(fault, FileOperation::kOpen, places::kReopen);
    // The file went away: look for it anew, in the directory as it is now.
    name_.clear();
    CloseDirectory();
  }
  return FindAndOpen();
}

bool SectorFile::FindAndOpen() {
  OpenDirectory();
  const std::string wanted(kSectorFileName);
  IoFault fault = OpenWithFallBack(wanted);
  if (fault == IoFault::kNone) return Found(wanted);
  if (fault != IoFault::kNotFound)
    Raise(fault, FileOperation::kOpen, places::kFirstOpen);

  std::string other;
  if (file_system_.FindNameIgnoringCase(directory_, wanted, &other) ==
          IoFault::kNone &&
      !other.empty() && other != wanted) {
    fault = OpenWithFallBack(other);
    if (fault == IoFault::kNone) return Found(other);
    if (fault != IoFault::kNotFound)
      Raise(fault, FileOperation::kOpen, places::kFirstOpen);
  }

  if (options_.reads_only) return false;
  std::optional<FileIdentity> made;
  fault = file_system_.CreateEmptyFile(directory_, wanted, &made);
  if (fault != IoFault::kNone)
    Raise(fault, FileOperation::kCreate, places::kCreate);
  if (made) created_ = made;
  fault = OpenWithFallBack(wanted);
  if (fault != IoFault::kNone)
    Raise(fault, FileOperation::kOpen, places::kReopen);
  return Found(wanted);
}

void SectorFile::RequireOpen() const {
  if (!open_) RaiseRunTimeError(kPathFileAccessError, places::kNotOpen);
}

template <typename Attempt>
IoFault SectorFile::WhileHeldElsewhere(IoFault first, Attempt attempt) {
  IoFault fault = first;
  // The clock is read only once an attempt has been refused.
  if (fault != IoFault::kSharingViolation ||
      options_.lock_patience <= std::chrono::milliseconds::zero())
    return fault;
  if (options_.before_waiting) options_.before_waiting();
  const std::chrono::milliseconds deadline =
      timer_.Elapsed() + options_.lock_patience;
  do {
    timer_.Sleep(kLockRetryStep);
    fault = attempt();
  } while (fault == IoFault::kSharingViolation && timer_.Elapsed() < deadline);
  return fault;
}

void SectorFile::ReadAt(int64_t offset, uint8_t* bytes, std::size_t count) {
  std::size_t done = 0;
  const IoFault fault =
      file_system_.ReadAt(handle_, offset, bytes, count, &done);
  // Nearly every read brings the whole range at once; a short read and a
  // lock held elsewhere are dealt with out of line.
  if (fault == IoFault::kNone && done == count) return;
  ReadOn(offset, bytes, count, fault, done);
}

void SectorFile::ReadOn(int64_t offset, uint8_t* bytes, std::size_t count,
                        IoFault fault, std::size_t done) {
  // A read may bring fewer bytes than asked for (FUSE and network file
  // systems do this); only a read that brings none is the end of the file.
  std::size_t total = 0;
  const auto read_rest = [&] {
    return file_system_.ReadAt(handle_, offset + static_cast<int64_t>(total),
                               bytes + total, count - total, &done);
  };
  for (;;) {
    fault = WhileHeldElsewhere(fault, read_rest);
    if (fault != IoFault::kNone)
      Raise(fault, FileOperation::kTransfer, places::kRead);
    if (done == 0) break;
    total += done;
    if (total >= count) break;
    fault = read_rest();
  }
  // What lies beyond the end of the file reads as zeros.
  std::fill(bytes + total, bytes + count, uint8_t{0});
}

void SectorFile::ReadSectorRecord(int32_t position, SectorRecord& record) {
  if (position < 1)
    RaiseRunTimeError(kBadRecordNumber, places::kReadPositionBelowOne);
  RequireOpen();
  ReadAt(position - 1, record.bytes.data(), kRecordSize);
}

void SectorFile::ReadAllSectorRecords(std::vector<SectorRecord>& records) {
  RequireOpen();
  std::vector<uint8_t> bytes(kRecordSize * kSectorCount);
  ReadAt(static_cast<int64_t>(RecordOffset(1)), bytes.data(), bytes.size());
  records.resize(kSectorCount);
  for (std::size_t i = 0; i < records.size(); ++i)
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * kRecordSize),
                kRecordSize, records[i].bytes.begin());
}

bool SectorFile::ClaimSectorRecord(int32_t position, SectorRecord& record) {
  if (position < 1)
    RaiseRunTimeError(kBadRecordNumber, places::kReadPositionBelowOne);
  RequireOpen();
  claim_.reset();
  if (!options_.reads_only) {
    const bool exclusive = access_ != FileAccess::kReadOnly;
    const auto try_lock = [&] {
      return file_system_.TryLockRange(
          handle_, position - 1, static_cast<int64_t>(kRecordSize), exclusive);
    };
    const IoFault fault = WhileHeldElsewhere(try_lock(), try_lock);
    // Where the file system has no record locks the run goes on unguarded.
    if (fault == IoFault::kSharingViolation)
      RaiseRunTimeError(kPermissionDenied, places::kLockHeldElsewhere);
    if (fault != IoFault::kNone && fault != IoFault::kNotSupported)
      Raise(fault, FileOperation::kTransfer, places::kLock);
    // Another run or the game may have claimed it since the first look.
    ReadAt(position - 1, record.bytes.data(), kRecordSize);
  }
  claim_ = Claim{position, record};
  return Qualifies(record);
}

void SectorFile::WriteSectorRecord(int32_t position,
                                   const SectorRecord& record) {
  if (position < 1)
    RaiseRunTimeError(kBadRecordNumber, places::kWritePositionBelowOne);
  RequireOpen();
  if (!claim_ || claim_->position != position || options_.reads_only)
    RaiseRunTimeError(kPathFileAccessError, places::kWriteUnclaimed);
  const SectorRecord as_read = claim_->as_read;
  const int64_t offset = position - 1;

  FileStatus status;
  const IoFault fault = file_system_.GetFileStatus(handle_, &status);
  if (fault != IoFault::kNone)
    Raise(fault, FileOperation::kTransfer, places::kWriteStatus);
  if (!status.regular)
    RaiseRunTimeError(kPathFileAccessError, places::kNotRegularFile);

  // A signal from here on ends the run only once the file holds either
  // the whole change, flushed, or none of it.
  const TerminationDeferred deferred;
  if (offset + static_cast<int64_t>(kRecordSize) <= status.size)
    WriteWithinFile(offset, record, as_read);
  else
    WriteLengthening(offset, record, as_read, status.size);
  saved_ = true;
}

void SectorFile::PutBack(int64_t offset, const SectorRecord& as_read,
                         std::size_t from, std::size_t count) {
  std::size_t done = 0;
  file_system_.WriteAt(handle_, offset + static_cast<int64_t>(from),
                       as_read.bytes.data() + from, count, &done);
}

void SectorFile::FailShortWrite(IoFault fault) {
  if (fault == IoFault::kNone || fault == IoFault::kNoSpace) {
    // The medium is full: the file is closed before the report.
    CloseQuietly();
    RaiseRunTimeError(kDiskFull, places::kWrite);
  }
  Raise(fault, FileOperation::kTransfer, places::kWrite);
}

void SectorFile::WriteWithinFile(int64_t offset, const SectorRecord& record,
                                 const SectorRecord& as_read) {
  // Only the three fields, so that a writer that takes no lock keeps what
  // it wrote to the rest of the record meanwhile.
  const int64_t at = offset + static_cast<int64_t>(kFighterFieldsBegin);
  std::size_t done = 0;
  const IoFault fault = file_system_.WriteAt(
      handle_, at, record.bytes.data() + kFighterFieldsBegin,
      kFighterFieldsSize, &done);
  if (fault != IoFault::kNone || done < kFighterFieldsSize) {
    if (done > 0) PutBack(offset, as_read, kFighterFieldsBegin, done);
    FailShortWrite(fault);
  }
  const IoFault sync = file_system_.SyncFile(handle_);
  if (sync != IoFault::kNone && sync != IoFault::kNotSupported) {
    PutBack(offset, as_read, kFighterFieldsBegin, kFighterFieldsSize);
    file_system_.SyncFile(handle_);
    Raise(sync, FileOperation::kTransfer, places::kSync);
  }
}

void SectorFile::UndoLengthening(int64_t offset, const SectorRecord& as_read,
                                 int64_t old_size, std::size_t written) {
  const int64_t inside =
      std::clamp<int64_t>(old_size - offset, 0, static_cast<int64_t>(written));
  if (inside > 0) PutBack(offset, as_read, 0, static_cast<std::size_t>(inside));
  FileStatus now;
  if (file_system_.GetFileStatus(handle_, &now) == IoFault::kNone &&
      now.size > old_size &&
      now.size <= offset + static_cast<int64_t>(kRecordSize))
    file_system_.TruncateFile(handle_, old_size);
  file_system_.SyncFile(handle_);
}

void SectorFile::WriteLengthening(int64_t offset, const SectorRecord& record,
                                  const SectorRecord& as_read,
                                  int64_t old_size) {
  // The whole record, so that the file ends where the record ends. Its
  // space is reserved first, so that a full medium refuses all of it
  // rather than its second half.
  IoFault fault = file_system_.ReserveRange(handle_, offset,
                                            static_cast<int64_t>(kRecordSize));
  if (fault != IoFault::kNone && fault != IoFault::kNotSupported) {
    UndoLengthening(offset, as_read, old_size, 0);
    if (fault == IoFault::kNoSpace) {
      CloseQuietly();
      RaiseRunTimeError(kDiskFull, places::kReserve);
    }
    Raise(fault, FileOperation::kTransfer, places::kReserve);
  }

  std::size_t done = 0;
  fault = file_system_.WriteAt(handle_, offset, record.bytes.data(),
                               kRecordSize, &done);
  if (fault != IoFault::kNone || done < kRecordSize) {
    UndoLengthening(offset, as_read, old_size, done);
    FailShortWrite(fault);
  }
  const IoFault sync = file_system_.SyncFile(handle_);
  if (sync != IoFault::kNone && sync != IoFault::kNotSupported) {
    UndoLengthening(offset, as_read, old_size, kRecordSize);
    Raise(sync, FileOperation::kTransfer, places::kSync);
  }
}

void SectorFile::CloseSectorFile() {
  if (!open_) return;
  open_ = false;
  claim_.reset();
  const bool saved = saved_;
  saved_ = false;
  const IoFault fault = file_system_.CloseFile(handle_);
  if (fault != IoFault::kNone) FailClose(fault, saved);
}

void SectorFile::FailClose(IoFault fault, bool saved) {
  // The record is on stable storage already; the close cannot take it
  // back, and failing the run now would report a change as none.
  if (saved) {
    close_fault_after_save_ = ErrorCodeFor(fault, FileOperation::kClose);
    return;
  }
  Raise(fault, FileOperation::kClose, places::kClose);
}

bool SectorFile::RemoveIfCreatedAndEmpty() {
  if (!created_ || open_ || !directory_open_) return false;
  bool removed = false;
  if (file_system_.RemoveIfEmpty(directory_, kSectorFileName, *created_,
                                 &removed) != IoFault::kNone)
    return false;
  if (removed) {
    created_.reset();
    name_.clear();
  }
  return removed;
}

}  // namespace ramparo
