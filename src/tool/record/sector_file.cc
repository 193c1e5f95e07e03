#include "tool/record/sector_file.h"

#include <algorithm>

#include "tool/report/fail_places.h"
#include "tool/report/file_error_codes.h"
#include "tool/record/lock_wait.h"
#include "tool/report/printable_name.h"
#include "tool/report/step_failure.h"
#include "tool/trust.h"

namespace ramparo {

namespace {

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

std::string SectorFile::NameOrWanted() const {
  return name_.empty() ? std::string(kSectorFileName) : name_;
}

std::string SectorFile::FullPath() {
  // The folder held, which is the one the run reads and writes in.
  if (directory_open_)
    if (std::string held = file_system_.HeldPath(directory_, NameOrWanted());
        !held.empty())
      return held;
  return file_system_.FullPath(options_.directory, NameOrWanted());
}

FailureCause SectorFile::CauseOf(IoStatus status, FileStep step) {
  FailureCause cause = FileFailureCause(
      step,
      step == FileStep::kEnterDirectory
          ? file_system_.FullPath(options_.directory, "")
          : FullPath(),
      status.os_error);
  if (status.fault == IoFault::kOverlongTransfer)
    cause.reason = kOverlongReason;
  return cause;
}

void SectorFile::Raise(ErrorCode code, FailSite place, FailureCause cause,
                       std::optional<int64_t> offset) {
  Aftermath aftermath;
  if (offset) aftermath.sector = SectorAtOffset(*offset);
  RaiseStepFailure(code, place, std::move(cause), std::move(aftermath));
}

void SectorFile::Fail(IoStatus status, FileStep step, FailSite place,
                      std::optional<int64_t> offset) {
  if (status.fault == IoFault::kUntrustedLink) {
    LinkCause link =
        UntrustedLinkCause(file_system_, options_.directory, NameOrWanted());
    FailureCause cause = FileFailureCause(step, std::move(link.path));
    cause.reason = std::move(link.reason);
    cause.reason_in_json = true;
    RaiseRunTimeError(ErrorCodeFor(status.fault, step), places::kUntrustedLink,
                      std::move(cause));
  }
  FailureCause cause = CauseOf(status, step);
  // A FIFO or a socket that the open itself refused: the OS's words say
  // less than the program knows.
  if (status.fault == IoFault::kNotRegularFile) {
    cause.reason = kNotRegularReason;
    cause.reason_in_json = true;
  }
  Raise(ErrorCodeFor(status.fault, step), place, std::move(cause), offset);
}

void SectorFile::FailLock(IoStatus status, int64_t offset) {
  if (status.fault == IoFault::kSharingViolation)
    Fail(status, FileStep::kLock, places::kLockHeldElsewhere, offset);
  if (status.fault != IoFault::kNotSupported)
    Fail(status, FileStep::kLock, places::kLock, offset);
  // A file system without record locks guards nothing: the run does not go
  // on unguarded.
  FailureCause cause = CauseOf(status, FileStep::kLock);
  cause.reason =
      NoRecordLocksReason(file_system_.FullPath(options_.directory, ""));
  cause.reason_in_json = true;
  Raise(ErrorCodeFor(status.fault, FileStep::kLock), places::kLock,
        std::move(cause), offset);
}

void SectorFile::Refuse(ErrorCode code, FileStep step, FailSite place,
                        std::string reason, std::optional<int64_t> offset) {
  FailureCause cause = CauseOf(IoStatus(), step);
  cause.reason = std::move(reason);
  // No OS error says why: the JSON's cause gives the reason.
  cause.reason_in_json = true;
  Raise(code, place, std::move(cause), offset);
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
                        CauseOf(status, FileStep::kEnterDirectory));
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
    // A file of several names in a folder that another user can write
    // may be that user's link to a file of someone else's.
    if (const IoStatus folder =
            file_system_.GetFolderStatus(directory_, name, &folder_);
        !folder.ok()) {
      CloseQuietly();
      Fail(folder, FileStep::kStatus, places::kFirstOpen);
    }
    RefuseHardLinks(status, {});
    identity_ = status.identity;
    size_at_first_open_ = status.size;
  }
}

void SectorFile::RefuseHardLinks(const FileStatus& status,
                                 std::optional<int64_t> offset) {
  std::optional<std::string> reason =
      HardLinkReason(file_system_, status, folder_);
  if (!reason) return;
  CloseQuietly();
  FailureCause cause = CauseOf(IoStatus(), FileStep::kOpen);
  cause.reason = std::move(*reason);
  cause.reason_in_json = true;
  Raise(kPathFileAccessError, places::kUntrustedHardLinks, std::move(cause),
        offset);
}

void SectorFile::RefuseNamesInManyCases(const std::vector<std::string>& names) {
  std::string listed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) listed += i + 1 == names.size() ? " and " : ", ";
    listed += PrintableName(names[i]);
  }
  FailureCause cause = FileFailureCause(
      FileStep::kOpen, file_system_.FullPath(options_.directory, ""));
  cause.reason = "holds " + listed +
                 ", each twdata.dat in another letter case; rename all but "
                 "the game's";
  cause.reason_in_json = true;
  RaiseRunTimeError(kPathFileAccessError, places::kSectorFileNamedTwice,
                    std::move(cause));
}

std::optional<FileIdentity> SectorFile::LookUpIdentity() {
  // A directory that cannot be entered fails the run at its first open,
  // with its report.
  if (!directory_open_) {
    if (!file_system_.OpenDirectory(options_.directory, &directory_).ok())
      return std::nullopt;
    directory_open_ = true;
  }
  const std::string wanted(kSectorFileName);
  FileStatus status;
  if (file_system_
          .GetPathStatus(file_system_.FullPath(options_.directory, wanted),
                         &status)
          .ok())
    return status.identity;
  std::vector<std::string> names;
  if (file_system_.FindNamesIgnoringCase(directory_, wanted, &names).ok() &&
      !names.empty() &&
      file_system_
          .GetPathStatus(file_system_.FullPath(options_.directory, names[0]),
                         &status)
          .ok())
    return status.identity;
  return std::nullopt;
}

std::optional<FileIdentity> SectorFile::LookUpFolderIdentity() {
  FileStatus status;
  if (!directory_open_ ||
      !file_system_.GetFolderStatus(directory_, "", &status).ok())
    return std::nullopt;
  return status.identity;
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
  // A folder that may be entered but not listed still serves, under the
  // name itself.
  std::vector<std::string> names;
  if (!file_system_.FindNamesIgnoringCase(directory_, wanted, &names).ok())
    names.clear();
  if (names.size() > 1) RefuseNamesInManyCases(names);
  IoStatus status = OpenWithFallBack(wanted);
  if (status.ok()) return Found(wanted);
  if (status.fault != IoFault::kNotFound)
    Fail(status, FileStep::kOpen, places::kFirstOpen);

  if (names.size() == 1 && names[0] != wanted) {
    const std::string& other = names[0];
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
  // The path is the file as it was looked for; the reason names the folder.
  const std::string folder = file_system_.FullPath(options_.directory, "");
  FailureCause cause =
      FileFailureCause(FileStep::kOpen, JoinPath(folder, wanted));
  cause.reason = "there is no twdata.dat (in any letter case) in " + folder;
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
    IoStatus first, int64_t offset, const std::function<IoStatus()>& attempt) {
  return WaitWhileHeld(timer_, options_.waiting,
                       LockSubject{SectorAtOffset(offset).value_or(0), ""},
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
  for (;;) {
    status = WhileHeldElsewhere(status, offset, read_rest);
    // A handle that writes only reads nothing: the cause is the refusal
    // of the open for reading and writing.
    if (!status.ok() && access_ == FileAccess::kWriteOnly)
      Raise(ErrorCodeFor(status.fault, FileStep::kRead), places::kRead,
            CauseOf(refusal_, FileStep::kOpenForReading), offset);
    if (!status.ok()) Fail(status, FileStep::kRead, places::kRead, offset);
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
  const int64_t offset = position - 1;
  // A survey claims nothing it reads again.
  std::size_t in_file = kRecordSize;
  if (options_.use != FileUse::kReadsOnly) {
    const bool exclusive = access_ != FileAccess::kReadOnly;
    // A dry run only asks: the game must not see a lock that no write
    // follows.
    const bool rehearses = options_.use == FileUse::kRehearses;
    const auto try_lock = [&] {
      const auto length = static_cast<int64_t>(kRecordSize);
      return rehearses ? file_system_.TestLockRange(handle_, offset, length,
                                                    exclusive)
                       : file_system_.TryLockRange(handle_, offset, length,
                                                   exclusive);
    };
    const IoStatus status = WhileHeldElsewhere(try_lock(), offset, try_lock);
    // Where only taking the lock could tell, a dry run has not asked.
    if (!status.ok() && !(rehearses && OnlyTakingTells(status)))
      FailLock(status, offset);
    // Another run or the game may have claimed it since the first look.
    in_file = ReadAt(offset, record.bytes.data(), kRecordSize);
  }
  claim_ = ClaimedRecord{offset, record, in_file};
  return Qualifies(record);
}

void SectorFile::WriteSectorRecord(int32_t position,
                                   const SectorRecord& record,
                                   JournalStep* journal) {
  if (position < 1)
    RaiseRunTimeError(kBadRecordNumber, places::kWritePositionBelowOne);
  RequireOpen();
  const int64_t offset = position - 1;
  if (!claim_ || claim_->offset != offset ||
      options_.use == FileUse::kReadsOnly)
    RaiseRunTimeError(kPathFileAccessError, places::kWriteUnclaimed);

  FileStatus status;
  const IoStatus result = file_system_.GetFileStatus(handle_, &status);
  if (!result.ok()) Fail(result, FileStep::kStatus, places::kWriteStatus, offset);
  if (!status.regular)
    Refuse(ErrorCodeFor(IoFault::kNotRegularFile, FileStep::kWrite),
           FileStep::kWrite, places::kNotRegularFile, kNotRegularReason,
           offset);
  RefuseHardLinks(status, offset);
  // A file that could be opened for reading only takes no write: the
  // refusal of the open for writing is the cause, not the write's own
  // error on a handle that reads.
  if (access_ == FileAccess::kReadOnly)
    Raise(kPathFileAccessError, places::kWrite,
          CauseOf(refusal_, FileStep::kOpenForWriting), offset);
  // Another program cut the file short since the claim: what would go back
  // is not the record as the claim read it.
  if (status.size < offset + static_cast<int64_t>(claim_->in_file))
    Refuse(kPathFileAccessError, FileStep::kWrite, places::kCutShort,
           "another program cut the file short, and the record is no "
           "longer whole in it",
           offset);
  if (options_.use == FileUse::kRehearses) return;

  WriteBackRecord(WriteBackFile{file_system_, handle_,
                                [this] { return FullPath(); },
                                [this] { CloseQuietly(); }},
                  *claim_, record, status, journal);
  saved_ = true;
}

std::optional<RunTimeError> SectorFile::FailClose(IoStatus status,
                                                  bool saved) {
  // The record is on stable storage already; the close cannot take it
  // back, and failing the run now would report a change as none.
  RunTimeError error(
      static_cast<uint16_t>(kToolFailureClass +
                            ErrorCodeFor(status.fault, FileStep::kClose)),
      places::kClose, CauseOf(status, FileStep::kClose));
  if (saved) return error;
  throw error;
}

}  // namespace ramparo
