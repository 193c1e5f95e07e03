#include "tool/journal/journal.h"

#include "platform/os_error_faults.h"
#include "runtime/ascii_case.h"
#include "tool/report/fail_places.h"
#include "tool/report/file_error_codes.h"
#include "tool/report/printable_name.h"
#include "tool/record/sector_record.h"
#include "tool/trust.h"

namespace ramparo {

namespace {

/// How many lines up from the end the next line's number is looked for
/// before the lines are counted from the start instead.
constexpr int kNumberedLineReach = 64;

}  // namespace

Journal::Journal(FileSystem& file_system, Timer& timer, std::string path,
                 LockWaiting waiting, bool rehearses)
    : file_system_(file_system),
      timer_(timer),
      path_(std::move(path)),
      waiting_(std::move(waiting)),
      rehearses_(rehearses) {
  const PathParts given = SplitPath(path_);
  full_path_ = file_system_.FullPath(given.folder, given.name);
}

Journal::~Journal() { Close(); }

void Journal::Close() {
  if (!open_) return;
  open_ = false;
  file_system_.CloseFile(handle_);
}

void Journal::Fail(IoStatus status, FileStep step, FailSite place) {
  Close();
  RaiseRunTimeError(ErrorCodeFor(status.fault, step), place,
                    FileFailureCause(step, full_path_, status.os_error));
}

void Journal::FailUntrusted(std::string reason) {
  Refuse(places::kJournalUntrusted, FileStep::kOpen, full_path_,
         std::move(reason));
}

void Journal::FailUntrustedLink() {
  const PathParts given = SplitPath(path_);
  LinkCause link = UntrustedLinkCause(file_system_, given.folder, given.name);
  Refuse(places::kJournalUntrustedLink, FileStep::kOpen, std::move(link.path),
         std::move(link.reason));
}

void Journal::FailDanglingLink(FailSite place) {
  Refuse(place, FileStep::kCreate, full_path_,
         "it is a symbolic link to a file that is not there");
}

void Journal::Refuse(FailSite place, FileStep step, std::string path,
                     std::string reason) {
  FailureCause cause = FileFailureCause(step, std::move(path));
  cause.reason = std::move(reason);
  cause.reason_in_json = true;
  Close();
  RaiseRunTimeError(kPathFileAccessError, place, std::move(cause));
}

FileStatus Journal::Status() {
  FileStatus file;
  const IoStatus learnt = file_system_.GetFileStatus(handle_, &file);
  if (!learnt.ok()) Fail(learnt, FileStep::kStatus, places::kJournalRead);
  return file;
}

std::optional<std::string> Journal::Refusal(const DataFile& data) {
  FileStatus journal;
  const bool there = file_system_.GetPathStatus(path_, &journal).ok();
  if (there && data.file && journal.identity == *data.file)
    return "the journal " + PrintableName(full_path_) +
           " is twdata.dat itself; give the journal a file of its own";
  // Found as the game's file by any later run, made or not.
  const PathParts given = SplitPath(path_);
  if (FileStatus folder;
      data.folder && EqualIgnoringAsciiCase(given.name, kSectorFileName) &&
      file_system_.GetPathStatus(given.folder.empty() ? "." : given.folder,
                                 &folder)
          .ok() &&
      folder.identity == *data.folder)
    return "the journal " + PrintableName(full_path_) +
           " is twdata.dat in another letter case, in the game's folder; give "
           "the journal a name of its own";
  // A journal still to be made is no other file.
  if (!there) return std::nullopt;
  for (const auto stream :
       {FileSystem::Stream::kOutput, FileSystem::Stream::kError}) {
    FileStatus target;
    if (file_system_.GetStreamStatus(stream, &target).ok() && target.regular &&
        target.identity == journal.identity)
      return "the journal " + PrintableName(full_path_) +
             " is the file that standard " +
             (stream == FileSystem::Stream::kOutput ? "output" : "error") +
             " goes to; keep the journal and the log in different files";
  }
  return std::nullopt;
}

bool Journal::Open(bool create) {
  bool made = false;
  FileStatus folder;
  const IoStatus status = file_system_.OpenForAppending(
      path_, create && !rehearses_, &handle_, &made, &folder);
  if (status.fault == IoFault::kNotFound && !made) {
    if (!create) return false;
    // A dry run makes nothing: it asks whether the journal could be made.
    const IoStatus creatable = file_system_.CheckCreatable(path_);
    if (creatable.fault == IoFault::kDanglingLink)
      FailDanglingLink(places::kJournalFolder);
    if (creatable.fault == IoFault::kUntrustedLink) FailUntrustedLink();
    if (!creatable.ok())
      Fail(creatable, FileStep::kCreate, places::kJournalFolder);
    return true;
  }
  if (status.fault == IoFault::kDanglingLink)
    FailDanglingLink(places::kJournalOpen);
  if (status.fault == IoFault::kUntrustedLink) FailUntrustedLink();
  if (!status.ok())
    Fail(status, made ? FileStep::kCreate : FileStep::kOpen,
         places::kJournalOpen);
  open_ = true;
  made_ = made;
  const FileStatus file = Status();
  if (!file.regular)
    Refuse(places::kJournalNotRegular, FileStep::kOpen, full_path_,
           "it is not a regular file");
  // What another user could write decides no undo, and holds no run.
  if (std::optional<std::string> reason =
          UntrustedJournalReason(file_system_, file, full_path_))
    FailUntrusted(std::move(*reason));
  if (std::optional<std::string> reason =
          HardLinkReason(file_system_, file, folder))
    FailUntrusted(std::move(*reason));
  Lock();
  return true;
}

void Journal::Lock() {
  const auto attempt = [&] {
    return rehearses_ ? file_system_.TestLockRange(handle_, 0, 0, true)
                      : file_system_.TryLockRange(handle_, 0, 0, true);
  };
  // Another run appends for a moment; one that holds it longer than a
  // record would be waited for is told.
  const IoStatus status = WaitWhileHeld(
      timer_, waiting_, LockSubject{std::nullopt, full_path_}, attempt(),
      attempt);
  if (status.fault == IoFault::kSharingViolation)
    Fail(status, FileStep::kLock, places::kJournalLockHeldElsewhere);
  // Where only taking the lock could tell, a dry run has not asked.
  if (rehearses_ && OnlyTakingTells(status)) return;
  if (status.fault == IoFault::kNotSupported) {
    // Unguarded, two runs' lines could cross.
    FailureCause cause =
        FileFailureCause(FileStep::kLock, full_path_, status.os_error);
    cause.reason = NoRecordLocksReason(SplitPath(full_path_).folder);
    cause.reason_in_json = true;
    Close();
    RaiseRunTimeError(ErrorCodeFor(status.fault, FileStep::kLock),
                      places::kJournalLock, std::move(cause));
  }
  if (!status.ok()) Fail(status, FileStep::kLock, places::kJournalLock);
}

LinesFromTheEnd Journal::ReadFromTheEnd() {
  return LinesFromTheEnd(file_system_, handle_, open_ ? Status().size : 0);
}

LinesForward Journal::ReadForwardFrom(int64_t offset) {
  return LinesForward(file_system_, handle_, offset, open_ ? Status().size : 0);
}

int Journal::LineNumberAt(int64_t offset) {
  int64_t count = 0;
  const IoStatus status =
      CountLineEnds(file_system_, handle_, offset, &count);
  if (!status.ok()) Fail(status, FileStep::kRead, places::kJournalRead);
  return static_cast<int>(count + 1);
}

int Journal::NextLineNumber(int64_t size) {
  LinesFromTheEnd lines(file_system_, handle_, size);
  int after = 0;
  for (int looked = 0; looked < kNumberedLineReach; ++looked) {
    FileLine line;
    bool more = false;
    const IoStatus status = lines.Next(&line, &more);
    if (!status.ok()) Fail(status, FileStep::kRead, places::kJournalRead);
    if (!more) return after + 1;
    if (!line.too_long) {
      const JournalLineRead read = ReadJournalLine(line.text, line.has_end);
      if (read.kind == JournalLineRead::Kind::kEntry &&
          read.entry.format == JournalFormat::kNumbered)
        return read.entry.line + after + 1;
    }
    ++after;
  }
  // Lines of the kUnnumbered format are numbered by their place: the
  // line ends are counted.
  int64_t ends = 0;
  const IoStatus status = CountLineEnds(file_system_, handle_, size, &ends);
  if (!status.ok()) Fail(status, FileStep::kRead, places::kJournalRead);
  FileLine last;
  bool more = false;
  if (const IoStatus read =
          LinesFromTheEnd(file_system_, handle_, size).Next(&last, &more);
      !read.ok())
    Fail(read, FileStep::kRead, places::kJournalRead);
  return static_cast<int>(ends + (more && !last.has_end ? 1 : 0) + 1);
}

void Journal::Append(JournalEntry entry) {
  if (rehearses_ || !open_) return;
  const FileStatus file = Status();
  size_before_ = file.size;
  entry.line = NextLineNumber(file.size);
  // After a line cut short by a crash, the new one still stands alone.
  // A read that fails ends the run before the record is touched: what the
  // journal ends with is not known.
  bool after_a_cut_line = false;
  if (file.size > 0) {
    char last = '\n';
    std::size_t done = 0;
    const IoStatus read =
        file_system_.ReadAt(handle_, file.size - 1, &last, 1, &done);
    if (!read.ok()) Fail(read, FileStep::kRead, places::kJournalRead);
    after_a_cut_line = done == 1 && last != '\n';
  }
  std::string text(after_a_cut_line ? 1 : 0, '\n');
  text.append(WriteJournalLine(entry)).push_back('\n');
  appended_line_ = entry.line;
  size_after_ = file.size + static_cast<int64_t>(text.size());

  std::size_t done = 0;
  IoStatus status =
      file_system_.WriteAt(handle_, file.size, text.data(), text.size(), &done);
  status = WriteStatus(status, done, text.size());
  FailSite place = places::kJournalWrite;
  FileStep step = FileStep::kWrite;
  if (status.ok()) {
    status = file_system_.SyncFile(handle_);
    if (status.fault == IoFault::kNotSupported) status = IoStatus();
    place = places::kJournalSync;
    step = FileStep::kSync;
  }
  if (status.ok() && made_) {
    // The name of a journal made by this run, so that the line is found
    // after a power cut.
    status = file_system_.SyncDirectory(SplitPath(path_).folder);
    if (status.fault == IoFault::kNotSupported) status = IoStatus();
    place = places::kJournalFolderSync;
    made_ = false;
  }
  if (status.ok()) return;

  // Rule 7: cut back; at a second fault in a row the line stays, and is
  // named.
  Aftermath aftermath;
  aftermath.line_left = TakeBack();
  FailureCause cause = FileFailureCause(step, full_path_, status.os_error);
  if (status.os_error == 0 && step == FileStep::kWrite)
    cause.reason = kShortWriteReason;
  RaiseStepFailure(ErrorCodeFor(status.fault, step), place, std::move(cause),
                   std::move(aftermath));
}

LineLeft Journal::TakeBack() {
  if (appended_line_ == 0) return {};
  // What this run added goes again, as long as nobody added after it.
  FileStatus now;
  IoStatus status = file_system_.GetFileStatus(handle_, &now);
  // Bytes past the line are another writer's, which a cut would take.
  if (status.ok() && now.size > size_after_)
    status = IoStatus(IoFault::kSharingViolation);
  bool cut = false;
  if (status.ok() && now.size > size_before_) {
    status = file_system_.TruncateFile(handle_, size_before_);
    // Rule 7: only a flushed cut lasts a power cut: until then the line
    // may be in the journal still, and is told as left there.
    cut = status.ok();
    if (cut) status = file_system_.SyncFile(handle_);
    if (status.fault == IoFault::kNotSupported) status = IoStatus();
  }
  if (!status.ok()) {
    LineLeft left{appended_line_, false, full_path_, {}};
    if (status.os_error != 0) left.error = DescribeOsError(status.os_error);
    left.cut_unflushed = cut;
    return left;
  }
  appended_line_ = 0;
  return {};
}

}  // namespace ramparo
