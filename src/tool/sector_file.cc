#include "tool/sector_file.h"

#include <algorithm>

#include "platform/os_error_faults.h"
#include "platform/process_signals.h"
#include "tool/fail_places.h"
#include "tool/file_error_codes.h"
#include "tool/lock_wait.h"
#include "tool/trust.h"

namespace ramparo {

namespace {

constexpr std::size_t kFighterFieldsSize =
    kFighterFieldsEnd - kFighterFieldsBegin;

/// Why twdata.dat is refused where a FIFO or a device stands at its name.
constexpr char kNotRegularReason[] =
    "it is not a regular file (a FIFO, a device or a socket)";

}  // namespace

SectorFile::SectorFile(FileSystem& file_system, Timer& timer,
                       SectorFileOptions options)
    : file_system_(file_system),
      timer_(timer),
      options_(std::move(options)),
      // A dry run opens as the real run does, so that it meets the same
      // refusals.
      first_access_(options_.use == FileUse::kReadsOnly
                        ? FileAccess::kReadOnly
                        : FileAccess::kReadWrite) {}

SectorFile::~SectorFile() {
  // On the fatal end the file is closed quietly; its lock goes with it.
  CloseQuietly();
  CloseDirectory();
}

std::string SectorFile::FullPath() {
  return file_system_.FullPath(
      options_.directory,
      name_.empty() ? std::string(kSectorFileName) : name_);
}

FailureCause SectorFile::CauseOf(IoStatus status, FileStep step,
                                 int32_t position) {
  FailureCause cause;
  cause.step = step;
  cause.path = step == FileStep::kEnterDirectory
                   ? file_system_.FullPath(options_.directory, "")
                   : FullPath();
  if (status.os_error != 0) cause.os_error = DescribeOsError(status.os_error);
  if (position > 0) cause.record = SectorAtPosition(position);
  return cause;
}

void SectorFile::Fail(IoStatus status, FileStep step, FailSite place,
                      int32_t position) {
  if (status.fault == IoFault::kUntrustedLink) {
    // Named as given, not as the link leads: its target is not ours to
    // tell.
    FailureCause cause;
    cause.step = step;
    cause.path = JoinPath(file_system_.FullPath(options_.directory, ""),
                          name_.empty() ? std::string(kSectorFileName) : name_);
    cause.reason = UntrustedLinkReason(file_system_, options_.directory);
    cause.reason_in_json = true;
    RaiseRunTimeError(kPathFileAccessError, places::kUntrustedLink,
                      std::move(cause));
  }
  RaiseRunTimeError(ErrorCodeFor(status.fault, step), place,
                    CauseOf(status, step, position));
}

void SectorFile::Refuse(ErrorCode code, FileStep step, FailSite place,
                        std::string reason, int32_t position) {
  FailureCause cause = CauseOf(IoStatus(), step, position);
  cause.reason = std::move(reason);
  RaiseRunTimeError(code, place, std::move(cause));
}

void SectorFile::CloseQuietly() {
  if (!open_) return;
  open_ = false;
  claim_.reset();
  file_system_.CloseFile(handle_);
}

void SectorFile::OpenDirectory() {
  if (directory_open_) return;
  const IoStatus status =
      file_system_.OpenDirectory(options_.directory, &directory_);
  if (!status.ok()) {
    // The directory the run was started in is gone, or never was.
    if (options_.directory.empty())
      RaiseRunTimeError(ErrorCodeFor(status.fault, FileStep::kEnterDirectory,
                                     FaultSubject::kWorkingDirectory),
                        places::kNoWorkingDirectory,
                        CauseOf(status, FileStep::kEnterDirectory, 0));
    Fail(status, FileStep::kEnterDirectory, places::kNamedDirectory);
  }
  directory_open_ = true;
}

void SectorFile::CloseDirectory() {
  if (!directory_open_) return;
  directory_open_ = false;
  file_system_.CloseDirectory(directory_);
}

IoStatus SectorFile::OpenWithFallBack(const std::string& name) {
  const FileAccess first = first_access_;
  const IoStatus status =
      file_system_.OpenFile(directory_, name, first, &handle_);
  if (status.ok()) {
    access_ = first;
    open_ = true;
    return status;
  }
  if (first == FileAccess::kReadOnly ||
      (status.fault != IoFault::kAccessDenied &&
       status.fault != IoFault::kSharingViolation))
    return status;
  return OpenWithLesserAccess(name, status);
}

IoStatus SectorFile::OpenWithLesserAccess(const std::string& name,
                                          IoStatus refused) {
  // Kept: what the run could not do with the lesser access, it is why.
  refusal_ = refused;
  IoStatus last;
  for (FileAccess access : {FileAccess::kWriteOnly, FileAccess::kReadOnly}) {
    last = file_system_.OpenFile(directory_, name, access, &handle_);
    if (last.ok()) {
      access_ = access;
      open_ = true;
      return last;
    }
    if (last.fault != IoFault::kAccessDenied &&
        last.fault != IoFault::kSharingViolation)
      return last;
  }
  return last;
}

void SectorFile::Found(const std::string& name) {
  if (name_.empty()) {
    // Checked once, at the first open: later opens of the run cost only
    // the open itself, and the write-back looks again.
    name_ = name;
    FileStatus status;
    const IoStatus result = file_system_.GetFileStatus(handle_, &status);
    if (!result.ok()) {
      CloseQuietly();
      Fail(result, FileStep::kOpen, places::kFirstOpen);
    }
    if (!status.regular) {
      CloseQuietly();
      Refuse(ErrorCodeFor(IoFault::kNotRegularFile, FileStep::kOpen),
             FileStep::kOpen, places::kNotRegularFile, kNotRegularReason);
    }
    identity_ = status.identity;
  }
}

std::optional<FileIdentity> SectorFile::LookUpIdentity() {
  // A directory that cannot be entered fails the run at its first open,
  // with its report.
  if (!directory_open_) {
    if (!file_system_.OpenDirectory(options_.directory, &directory_).ok())
      return std::nullopt;
    directory_open_ = true;
  }
  std::string name(kSectorFileName);
  FileStatus status;
  if (file_system_
          .GetPathStatus(file_system_.FullPath(options_.directory, name),
                         &status)
          .ok())
    return status.identity;
  if (file_system_.FindNameIgnoringCase(directory_, name, &name).ok() &&
      !name.empty() &&
      file_system_
          .GetPathStatus(file_system_.FullPath(options_.directory, name),
                         &status)
          .ok())
    return status.identity;
  return std::nullopt;
}

void SectorFile::OpenFirstTime() {
  if (open_) RaiseRunTimeError(kFileAlreadyOpen, places::kOpenWhileOpen);
  FindAndOpen();
}

void SectorFile::ReopenAfter(IoStatus status) {
  if (status.fault == IoFault::kAccessDenied ||
      status.fault == IoFault::kSharingViolation) {
    if (first_access_ != FileAccess::kReadOnly)
      status = OpenWithLesserAccess(name_, status);
    if (status.ok()) return;
  }
  if (status.fault != IoFault::kNotFound)
    Fail(status, FileStep::kOpen, places::kReopen);
  // The file went away: look for it anew, in the directory as it is now.
  name_.clear();
  CloseDirectory();
  FindAndOpen();
}

void SectorFile::FindAndOpen() {
  OpenDirectory();
  const std::string wanted(kSectorFileName);
  IoStatus status = OpenWithFallBack(wanted);
  if (status.ok()) return Found(wanted);
  if (status.fault != IoFault::kNotFound)
    Fail(status, FileStep::kOpen, places::kFirstOpen);

  std::string other;
  if (file_system_.FindNameIgnoringCase(directory_, wanted, &other).ok() &&
      !other.empty() && other != wanted) {
    status = OpenWithFallBack(other);
    if (status.ok()) return Found(other);
    if (status.fault != IoFault::kNotFound) {
      name_ = other;
      Fail(status, FileStep::kOpen, places::kFirstOpen);
    }
  }

  // A missing file is not made: a search through an empty one could only
  // find nothing. A run aimed at the wrong folder fails, not "finds
  // nothing".
  FailureCause cause;
  cause.step = FileStep::kOpen;
  cause.path = file_system_.FullPath(options_.directory, "");
  cause.reason = "there is no twdata.dat (in any letter case)";
  cause.reason_in_json = true;
  RaiseRunTimeError(ErrorCodeFor(IoFault::kNotFound, FileStep::kOpen),
                    places::kNoSectorFile, std::move(cause));
}

void SectorFile::RequireOpen() const {
  if (!open_) RaiseRunTimeError(kPathFileAccessError, places::kNotOpen);
}

void SectorFile::RefuseRead(int32_t position) const {
  if (position < 1)
    RaiseRunTimeError(kBadRecordNumber, places::kReadPositionBelowOne);
  RaiseRunTimeError(kPathFileAccessError, places::kNotOpen);
}

IoStatus SectorFile::WhileHeldElsewhere(
    IoStatus first, int32_t position,
    const std::function<IoStatus()>& attempt) {
  // Cheap for the common case: the wait's machinery only once refused.
  if (first.fault != IoFault::kSharingViolation) [[likely]]
    return first;
  return WaitWhileHeld(timer_, options_.waiting,
                       LockSubject{SectorAtPosition(position).value_or(0), ""},
                       first, attempt);
}

std::size_t SectorFile::ReadOn(int64_t offset, uint8_t* bytes,
                               std::size_t count, IoStatus status,
                               std::size_t done) {
  // A read may bring fewer bytes than asked for (FUSE and network file
  // systems do this); only a read that brings none is the end of the file.
  std::size_t total = 0;
  const auto read_rest = [&] {
    return file_system_.ReadAt(handle_, offset + static_cast<int64_t>(total),
                               bytes + total, count - total, &done);
  };
  const auto position = static_cast<int32_t>(offset + 1);
  for (;;) {
    status = WhileHeldElsewhere(status, position, read_rest);
    // A handle that writes only reads nothing: the cause is the refusal
    // of the open for reading and writing.
    if (!status.ok() && access_ == FileAccess::kWriteOnly)
      RaiseRunTimeError(ErrorCodeFor(status.fault, FileStep::kRead),
                        places::kRead,
                        CauseOf(refusal_, FileStep::kOpenForReading, position));
    if (!status.ok()) Fail(status, FileStep::kRead, places::kRead, position);
    // More than was asked for cannot be trusted, nor the bytes with it.
    if (done > count - total)
      Refuse(ErrorCodeFor(IoFault::kDeviceError, FileStep::kRead),
             FileStep::kRead, places::kRead,
             "the system gave back more bytes than were asked for", position);
    if (done == 0) break;
    total += done;
    if (total >= count) break;
    status = read_rest();
  }
  // What lies beyond the end of the file reads as zeros.
  std::fill(bytes + total, bytes + count, uint8_t{0});
  return total;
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
  // A survey claims nothing it reads again.
  std::size_t in_file = kRecordSize;
  if (options_.use != FileUse::kReadsOnly) {
    const bool exclusive = access_ != FileAccess::kReadOnly;
    // A dry run only asks: the game must not see a lock that no write
    // follows.
    const bool rehearses = options_.use == FileUse::kRehearses;
    const auto try_lock = [&] {
      const auto length = static_cast<int64_t>(kRecordSize);
      return rehearses ? file_system_.TestLockRange(handle_, position - 1,
                                                    length, exclusive)
                       : file_system_.TryLockRange(handle_, position - 1,
                                                   length, exclusive);
    };
    const IoStatus status = WhileHeldElsewhere(try_lock(), position, try_lock);
    // Where the file system has no record locks the run goes on unguarded.
    if (!status.ok() && status.fault != IoFault::kNotSupported)
      Fail(status, FileStep::kLock,
           status.fault == IoFault::kSharingViolation
               ? places::kLockHeldElsewhere
               : places::kLock,
           position);
    // Another run or the game may have claimed it since the first look.
    in_file = ReadAt(position - 1, record.bytes.data(), kRecordSize);
  }
  claim_ = Claim{position, record, in_file};
  return Qualifies(record);
}

void SectorFile::WriteSectorRecord(int32_t position,
                                   const SectorRecord& record,
                                   JournalStep* journal) {
  if (position < 1)
    RaiseRunTimeError(kBadRecordNumber, places::kWritePositionBelowOne);
  RequireOpen();
  if (!claim_ || claim_->position != position ||
      options_.use == FileUse::kReadsOnly)
    RaiseRunTimeError(kPathFileAccessError, places::kWriteUnclaimed);
  const Claim claim = *claim_;
  const int64_t offset = position - 1;

  FileStatus status;
  const IoStatus result = file_system_.GetFileStatus(handle_, &status);
  if (!result.ok())
    Fail(result, FileStep::kStatus, places::kWriteStatus, position);
  if (!status.regular)
    Refuse(ErrorCodeFor(IoFault::kNotRegularFile, FileStep::kWrite),
           FileStep::kWrite, places::kNotRegularFile, kNotRegularReason,
           position);
  // A file that could be opened for reading only takes no write: the
  // refusal of the open for writing is the cause, not the write's own
  // error on a handle that reads.
  if (access_ == FileAccess::kReadOnly)
    RaiseRunTimeError(kPathFileAccessError, places::kWrite,
                      CauseOf(refusal_, FileStep::kOpenForWriting, position));
  // Another program cut the file short since the claim: what would go back
  // is not the record as the claim read it.
  if (status.size < offset + static_cast<int64_t>(claim.in_file))
    Refuse(kPathFileAccessError, FileStep::kWrite, places::kCutShort,
           "another program cut the file short, and the record is no "
           "longer whole in it",
           position);
  if (options_.use == FileUse::kRehearses) return;

  // A signal from here on ends the run only once the file holds either
  // the whole change, flushed, or none of it.
  TerminationDeferred deferred;
  const bool within = offset + static_cast<int64_t>(kRecordSize) <= status.size;
  const bool ahead =
      journal != nullptr && journal->order == JournalStep::Order::kAhead;
  if (journal != nullptr) journal->entry.identity = IdentityText(status.identity);
  // Logged before the first byte: a crash from here on leaves a line for
  // every change that may have reached the file.
  if (ahead) journal->journal.Append(journal->entry);
  try {
    if (within)
      WriteWithinFile(offset, record, claim.as_read);
    else
      WriteLengthening(offset, record, claim.as_read, status.size);
  } catch (const RunTimeError& failure) {
    if (!ahead) throw;
    FailWithJournal(failure, *journal);
  }
  if (journal != nullptr && !ahead) {
    try {
      journal->journal.Append(journal->entry);
    } catch (const RunTimeError& failure) {
      FailBehind(failure, offset, claim.as_read, status.size, within);
    }
  }
  saved_ = true;
  // The change is on stable storage: the run reports it and ends with 0,
  // whatever signal came meanwhile or comes now.
  deferred.KeepToTheEnd();
}

void SectorFile::FailWithJournal(const RunTimeError& failure,
                                 JournalStep& journal) {
  FailureCause cause = failure.cause().value_or(FailureCause{});
  const int line = journal.journal.appended_line();
  cause.journal_path = journal.journal.full_path();
  if (cause.change == FailureCause::Change::kNotPutBack) {
    // The change stays in the file, and so does the line that tells
    // --undo of it.
    cause.journal_line = line;
    cause.journal_line_kept = true;
  } else if (IoStatus why; !journal.journal.TakeBack(&why)) {
    cause.journal_line = line;
    if (why.os_error != 0) cause.journal_line_error = DescribeOsError(why.os_error);
  }
  throw RunTimeError(failure.error_number(), failure.site(), std::move(cause));
}

void SectorFile::FailBehind(const RunTimeError& failure, int64_t offset,
                            const SectorRecord& as_read, int64_t old_size,
                            bool within) {
  FailureCause cause = failure.cause().value_or(FailureCause{});
  if (cause.journal_line != 0) {
    // The line stays and says the put-back was made: so it stays made.
    cause.record = SectorAtPosition(static_cast<int32_t>(offset + 1));
    cause.change = FailureCause::Change::kKept;
    cause.record_now = RecordNow(offset);
    throw RunTimeError(failure.error_number(), failure.site(), std::move(cause));
  }
  Undo undo;
  if (within) {
    undo.whole =
        PutBack(offset, as_read, kFighterFieldsBegin, kFighterFieldsSize);
    FlushPutBack();
  } else {
    undo = UndoLengthening(offset, as_read, old_size, kRecordSize);
  }
  throw RunTimeError(failure.error_number(), failure.site(),
                     WithAftermath(std::move(cause), offset, undo.whole,
                                   undo.left_at_end));
}

bool SectorFile::PutBack(int64_t offset, const SectorRecord& as_read,
                         std::size_t from, std::size_t count) {
  std::size_t done = 0;
  const IoStatus status =
      file_system_.WriteAt(handle_, offset + static_cast<int64_t>(from),
                           as_read.bytes.data() + from, count, &done);
  return status.ok() && done == count;
}

void SectorFile::FlushPutBack() {
  // The bytes are back for every reader; the flush is for a crash, and its
  // own failure cannot change what the file holds.
  file_system_.SyncFile(handle_);
}

FailureCause SectorFile::WithAftermath(FailureCause cause, int64_t offset,
                                       bool put_back, int64_t left_at_end) {
  cause.record = SectorAtPosition(static_cast<int32_t>(offset + 1));
  cause.change = put_back ? FailureCause::Change::kPutBack
                          : FailureCause::Change::kNotPutBack;
  cause.left_at_end = left_at_end;
  if (!put_back) cause.record_now = RecordNow(offset);
  return cause;
}

std::vector<uint8_t> SectorFile::RecordNow(int64_t offset) {
  // What the file holds now, where it can still be read, for the report.
  SectorRecord now;
  std::size_t done = 0;
  if (!file_system_.ReadAt(handle_, offset, now.bytes.data(), kRecordSize, &done)
           .ok())
    return {};
  return std::vector<uint8_t>(
      now.bytes.begin(),
      now.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(done, kRecordSize)));
}

void SectorFile::FailChange(ErrorCode code, FailSite place, IoStatus status,
                            FileStep step, int64_t offset, bool put_back,
                            int64_t left_at_end) {
  FailureCause cause =
      WithAftermath(CauseOf(status, step, static_cast<int32_t>(offset + 1)),
                    offset, put_back, left_at_end);
  if (step == FileStep::kWrite && status.os_error == 0)
    cause.reason = kShortWriteReason;
  // A full medium closes the file before the report.
  if (code == kDiskFull) CloseQuietly();
  RaiseRunTimeError(code, place, std::move(cause));
}

void SectorFile::FailWrite(IoStatus status, int64_t offset, bool wrote,
                           bool put_back, int64_t left_at_end) {
  const ErrorCode code = ErrorCodeFor(status.fault, FileStep::kWrite);
  if (!wrote) {
    FailureCause cause =
        CauseOf(status, FileStep::kWrite, static_cast<int32_t>(offset + 1));
    if (status.os_error == 0) cause.reason = kShortWriteReason;
    if (code == kDiskFull) CloseQuietly();
    RaiseRunTimeError(code, places::kWrite, std::move(cause));
  }
  FailChange(code, places::kWrite, status, FileStep::kWrite, offset, put_back,
             left_at_end);
}

void SectorFile::WriteWithinFile(int64_t offset, const SectorRecord& record,
                                 const SectorRecord& as_read) {
  // Only the three fields, so that a writer that takes no lock keeps what
  // it wrote to the rest of the record meanwhile.
  const int64_t at = offset + static_cast<int64_t>(kFighterFieldsBegin);
  std::size_t done = 0;
  const IoStatus status = file_system_.WriteAt(
      handle_, at, record.bytes.data() + kFighterFieldsBegin,
      kFighterFieldsSize, &done);
  if (!status.ok() || done != kFighterFieldsSize) {
    // A count above what was given is as untrustworthy as an error.
    const std::size_t written = std::min(done, kFighterFieldsSize);
    const bool put_back =
        written == 0 || PutBack(offset, as_read, kFighterFieldsBegin, written);
    if (written > 0) FlushPutBack();
    FailWrite(done > kFighterFieldsSize
                  ? IoStatus(IoFault::kDeviceError)
                  : WriteStatus(status, done, kFighterFieldsSize),
              offset, written > 0, put_back);
  }
  const IoStatus sync = file_system_.SyncFile(handle_);
  if (!sync.ok() && sync.fault != IoFault::kNotSupported) {
    const bool put_back =
        PutBack(offset, as_read, kFighterFieldsBegin, kFighterFieldsSize);
    FlushPutBack();
    FailChange(ErrorCodeFor(sync.fault, FileStep::kSync), places::kSync, sync,
               FileStep::kSync, offset, put_back);
  }
}

SectorFile::Undo SectorFile::UndoLengthening(int64_t offset,
                                             const SectorRecord& as_read,
                                             int64_t old_size,
                                             std::size_t written) {
  const int64_t inside =
      std::clamp<int64_t>(old_size - offset, 0, static_cast<int64_t>(written));
  Undo undo;
  undo.whole = inside == 0 ||
               PutBack(offset, as_read, 0, static_cast<std::size_t>(inside));
  FileStatus now;
  if (!file_system_.GetFileStatus(handle_, &now).ok()) {
    undo.whole = false;
  } else if (now.size > old_size) {
    // Past the record's end the bytes are another writer's: they stay, and
    // the file is not as it was.
    if (now.size <= offset + static_cast<int64_t>(kRecordSize) &&
        file_system_.TruncateFile(handle_, old_size).ok())
      now.size = old_size;
    undo.left_at_end = now.size - old_size;
    undo.whole = undo.whole && undo.left_at_end == 0;
  }
  FlushPutBack();
  return undo;
}

void SectorFile::WriteLengthening(int64_t offset, const SectorRecord& record,
                                  const SectorRecord& as_read,
                                  int64_t old_size) {
  // The whole record, so that the file ends where the record ends. Its
  // space is reserved first, without the file growing, so that a full
  // medium refuses all of it rather than its second half, and a run that
  // dies before the write leaves no zeros at the end.
  IoStatus status = file_system_.ReserveRange(
      handle_, offset, static_cast<int64_t>(kRecordSize));
  if (!status.ok() && status.fault != IoFault::kNotSupported) {
    FailureCause cause = CauseOf(status, FileStep::kReserve,
                                 static_cast<int32_t>(offset + 1));
    const ErrorCode code = ErrorCodeFor(status.fault, FileStep::kReserve);
    // A full medium closes the file before the report.
    if (code == kDiskFull) CloseQuietly();
    RaiseRunTimeError(code, places::kReserve, std::move(cause));
  }

  std::size_t done = 0;
  status = file_system_.WriteAt(handle_, offset, record.bytes.data(),
                                kRecordSize, &done);
  if (!status.ok() || done != kRecordSize) {
    const std::size_t written = std::min(done, kRecordSize);
    const Undo undo = UndoLengthening(offset, as_read, old_size, written);
    FailWrite(done > kRecordSize ? IoStatus(IoFault::kDeviceError)
                                 : WriteStatus(status, done, kRecordSize),
              offset, true, undo.whole, undo.left_at_end);
  }
  const IoStatus sync = file_system_.SyncFile(handle_);
  if (!sync.ok() && sync.fault != IoFault::kNotSupported) {
    const Undo undo = UndoLengthening(offset, as_read, old_size, kRecordSize);
    FailChange(ErrorCodeFor(sync.fault, FileStep::kSync), places::kSync, sync,
               FileStep::kSync, offset, undo.whole, undo.left_at_end);
  }
}

std::optional<RunTimeError> SectorFile::FailClose(IoStatus status,
                                                  bool saved) {
  // The record is on stable storage already; the close cannot take it
  // back, and failing the run now would report a change as none.
  RunTimeError error(
      static_cast<uint16_t>(kToolFailureClass +
                            ErrorCodeFor(status.fault, FileStep::kClose)),
      places::kClose, CauseOf(status, FileStep::kClose, 0));
  if (saved) return error;
  throw error;
}

}  // namespace ramparo
