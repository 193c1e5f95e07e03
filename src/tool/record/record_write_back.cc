#include "tool/record/record_write_back.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/process_signals.h"
#include "tool/report/fail_places.h"
#include "tool/report/file_error_codes.h"
#include "tool/report/step_failure.h"

namespace ramparo {

namespace {

constexpr std::size_t kFighterFieldsSize =
    kFighterFieldsEnd - kFighterFieldsBegin;
constexpr auto kRecordLength = static_cast<int64_t>(kRecordSize);

/// The steps of a change that can fail it.
enum class ChangeStep : uint8_t { kReserve, kWrite, kFlush };

/// The file operation of `step`: a reservation is a write to the file.
FileStep OperationOf(ChangeStep step) {
  return step == ChangeStep::kFlush ? FileStep::kSync : FileStep::kWrite;
}

FailSite PlaceOf(ChangeStep step) {
  switch (step) {
    case ChangeStep::kReserve:
      return places::kReserve;
    case ChangeStep::kWrite:
      return places::kWrite;
    case ChangeStep::kFlush:
      break;
  }
  return places::kSync;
}

/// What a put-back achieved.
struct PutBackResult {
  bool whole = true;        ///< the file holds again what it held
  int64_t left_at_end = 0;  ///< bytes the file is still longer by
  /// The failed flush of what it wrote, which leaves it to a power cut;
  /// none where the flush worked.
  std::optional<IoStatus> flush_failed = std::nullopt;
};

/// A step of the change that failed: what it met, and what the put-back
/// after it achieved, none where nothing was written.
struct FailedStep {
  ChangeStep step;
  IoStatus status;
  std::optional<PutBackResult> put_back;
};

/// A flush that a file system cannot make is no failure: the write stands.
bool FlushFailed(IoStatus sync) {
  return !sync.ok() && sync.fault != IoFault::kNotSupported;
}

class WriteBack {
 public:
  WriteBack(const WriteBackFile& file, const ClaimedRecord& claimed,
            int64_t old_size)
      : file_(file), claimed_(claimed), old_size_(old_size) {}

  /// Whether the record lies within the file, which only its three fields
  /// then change.
  bool Within() const { return claimed_.offset + kRecordLength <= old_size_; }

  void Change(const SectorRecord& record) {
    if (Within())
      WriteWithinFile(record);
    else
      WriteLengthening(record);
  }

  /// Takes the change's journal line back out once the change failed, or
  /// keeps it where the change stays: `failure` with what became of it.
  [[noreturn]] void FailWithJournal(const RunTimeError& failure,
                                    Journal& journal);
  /// An undo's line that failed after its put-back: the put-back goes
  /// back, unless the line stays and says it was made.
  [[noreturn]] void FailBehind(const RunTimeError& failure);

 private:
  void WriteWithinFile(const SectorRecord& record);
  void WriteLengthening(const SectorRecord& record);
  /// Writes `count` bytes of the record as read back from `from` within
  /// it; whether all of them went.
  bool PutBack(std::size_t from, std::size_t count);
  /// Flushes what `put_back` wrote, and notes a flush that failed.
  void FlushPutBack(PutBackResult& put_back);
  /// Puts back the three fields of a change within the file.
  PutBackResult PutBackFields();
  /// Puts back a lengthening change of which `written` bytes went: the
  /// bytes that lay within the old size, then the old size, unless the
  /// file has meanwhile grown past the record (that is another writer's
  /// data), then the flush. Each step is tried even when one before it
  /// failed.
  PutBackResult PutBackLengthening(std::size_t written);
  /// What became of the record after `put_back`: the record as it now
  /// stands goes with a change that did not go back.
  Aftermath PutBackAftermath(const PutBackResult& put_back);
  /// The record as the file holds it now, where it can be read, for a
  /// report of a change that did not go back.
  std::vector<uint8_t> RecordNow();
  [[noreturn]] void Fail(const FailedStep& failed);

  const WriteBackFile& file_;
  const ClaimedRecord& claimed_;
  int64_t old_size_;
};

bool WriteBack::PutBack(std::size_t from, std::size_t count) {
  std::size_t done = 0;
  const IoStatus status = file_.file_system.WriteAt(
      file_.handle, claimed_.offset + static_cast<int64_t>(from),
      claimed_.as_read.bytes.data() + from, count, &done);
  return status.ok() && done == count;
}

void WriteBack::FlushPutBack(PutBackResult& put_back) {
  // Rule 5: the bytes are back for every reader, but only a flush keeps
  // them back after a power cut.
  const IoStatus sync = file_.file_system.SyncFile(file_.handle);
  if (FlushFailed(sync)) put_back.flush_failed = sync;
}

PutBackResult WriteBack::PutBackFields() {
  PutBackResult put_back{PutBack(kFighterFieldsBegin, kFighterFieldsSize)};
  FlushPutBack(put_back);
  return put_back;
}

PutBackResult WriteBack::PutBackLengthening(std::size_t written) {
  const int64_t inside = std::clamp<int64_t>(old_size_ - claimed_.offset, 0,
                                             static_cast<int64_t>(written));
  PutBackResult put_back;
  put_back.whole = inside == 0 || PutBack(0, static_cast<std::size_t>(inside));
  FileStatus now;
  if (!file_.file_system.GetFileStatus(file_.handle, &now).ok()) {
    put_back.whole = false;
  } else if (now.size > old_size_) {
    // Rule 4: past the record's end the bytes are another writer's: they
    // stay, and the file is not as it was.
    if (now.size <= claimed_.offset + kRecordLength &&
        file_.file_system.TruncateFile(file_.handle, old_size_).ok())
      now.size = old_size_;
    put_back.left_at_end = now.size - old_size_;
    put_back.whole = put_back.whole && put_back.left_at_end == 0;
  }
  FlushPutBack(put_back);
  return put_back;
}

std::vector<uint8_t> WriteBack::RecordNow() {
  // What the file holds now, where it can still be read, for the report.
  SectorRecord now;
  std::size_t done = 0;
  if (!file_.file_system
           .ReadAt(file_.handle, claimed_.offset, now.bytes.data(),
                   kRecordSize, &done)
           .ok())
    return {};
  return std::vector<uint8_t>(
      now.bytes.begin(),
      now.bytes.begin() +
          static_cast<std::ptrdiff_t>(std::min(done, kRecordSize)));
}

Aftermath WriteBack::PutBackAftermath(const PutBackResult& put_back) {
  Aftermath aftermath;
  aftermath.sector = SectorAtOffset(claimed_.offset);
  const bool back = put_back.whole && !put_back.flush_failed;
  aftermath.change = back ? ChangeFate::kPutBack : ChangeFate::kNotPutBack;
  aftermath.left_at_end = put_back.left_at_end;
  if (put_back.whole && put_back.flush_failed) {
    aftermath.put_back_unflushed = true;
    if (put_back.flush_failed->os_error != 0)
      aftermath.put_back_flush_error =
          DescribeOsError(put_back.flush_failed->os_error);
  }
  if (!back) aftermath.record_now = RecordNow();
  return aftermath;
}

void WriteBack::Fail(const FailedStep& failed) {
  const FileStep step = OperationOf(failed.step);
  FailureCause cause =
      FileFailureCause(step, file_.full_path(), failed.status.os_error);
  if (failed.step == ChangeStep::kWrite && failed.status.os_error == 0)
    cause.reason = kShortWriteReason;
  Aftermath aftermath;
  if (failed.put_back) aftermath = PutBackAftermath(*failed.put_back);
  aftermath.sector = SectorAtOffset(claimed_.offset);
  aftermath.reserving = failed.step == ChangeStep::kReserve;
  const ErrorCode code = ErrorCodeFor(failed.status.fault, step);
  // Rule 10. A full medium closes the file before the report.
  if (code == kDiskFull) file_.close();
  RaiseStepFailure(code, PlaceOf(failed.step), std::move(cause),
                   std::move(aftermath));
}

void WriteBack::WriteWithinFile(const SectorRecord& record) {
  // Rule 2: only the three fields, so that a writer that takes no lock
  // keeps what it wrote to the rest of the record meanwhile.
  std::size_t done = 0;
  const IoStatus status = file_.file_system.WriteAt(
      file_.handle,
      claimed_.offset + static_cast<int64_t>(kFighterFieldsBegin),
      record.bytes.data() + kFighterFieldsBegin, kFighterFieldsSize, &done);
  if (!status.ok() || done != kFighterFieldsSize) {
    const std::size_t written = std::min(done, kFighterFieldsSize);
    // Rule 4: what went goes back.
    std::optional<PutBackResult> put_back;
    if (written > 0) {
      put_back = PutBackResult{PutBack(kFighterFieldsBegin, written)};
      FlushPutBack(*put_back);
    }
    Fail({ChangeStep::kWrite,
          WriteStatus(status, done, kFighterFieldsSize), put_back});
  }
  // Rule 3, and rule 4 should the flush fail.
  const IoStatus sync = file_.file_system.SyncFile(file_.handle);
  if (FlushFailed(sync)) Fail({ChangeStep::kFlush, sync, PutBackFields()});
}

void WriteBack::WriteLengthening(const SectorRecord& record) {
  // Rule 2: the whole record, so that the file ends where the record ends.
  // Its space is reserved first, without the file growing, so that a full
  // medium refuses all of it rather than its second half, and a run that
  // dies before the write leaves no zeros at the end.
  const IoStatus reserved = file_.file_system.ReserveRange(
      file_.handle, claimed_.offset, kRecordLength);
  if (!reserved.ok() && reserved.fault != IoFault::kNotSupported)
    Fail({ChangeStep::kReserve, reserved, std::nullopt});

  std::size_t done = 0;
  const IoStatus status = file_.file_system.WriteAt(
      file_.handle, claimed_.offset, record.bytes.data(), kRecordSize, &done);
  if (!status.ok() || done != kRecordSize)
    Fail({ChangeStep::kWrite, WriteStatus(status, done, kRecordSize),
          PutBackLengthening(std::min(done, kRecordSize))});
  // Rule 3, and rule 4 should the flush fail.
  const IoStatus sync = file_.file_system.SyncFile(file_.handle);
  if (FlushFailed(sync))
    Fail({ChangeStep::kFlush, sync, PutBackLengthening(kRecordSize)});
}

void WriteBack::FailWithJournal(const RunTimeError& failure,
                                Journal& journal) {
  Aftermath aftermath = AftermathOf(failure);
  // Rule 6: the change stays in the file, and so does the line that tells
  // --undo of it; a change that went back takes its line out too (rule 7).
  aftermath.line_left = aftermath.change == ChangeFate::kNotPutBack
                            ? journal.Keep()
                            : journal.TakeBack();
  throw StepFailure(failure, std::move(aftermath));
}

void WriteBack::FailBehind(const RunTimeError& failure) {
  Aftermath aftermath = AftermathOf(failure);
  if (aftermath.line_left.line != 0) {
    // Rule 8: the line stays and says the put-back was made: so it stays
    // made.
    aftermath.sector = SectorAtOffset(claimed_.offset);
    aftermath.change = ChangeFate::kKept;
    aftermath.record_now = RecordNow();
    throw StepFailure(failure, std::move(aftermath));
  }
  // Rule 8: otherwise the put-back goes back (rules 4 and 5).
  const PutBackResult put_back =
      Within() ? PutBackFields() : PutBackLengthening(kRecordSize);
  throw StepFailure(failure, PutBackAftermath(put_back));
}

}  // namespace

void WriteBackRecord(const WriteBackFile& file, const ClaimedRecord& claimed,
                     const SectorRecord& record, const FileStatus& status,
                     JournalStep* journal) {
  // Rule 9: a signal from here on ends the run only once the file holds
  // either the whole change, flushed, or none of it.
  TerminationDeferred deferred;
  WriteBack write_back(file, claimed, status.size);
  const bool ahead =
      journal != nullptr && journal->order == JournalStep::Order::kAhead;
  if (journal != nullptr) journal->entry.identity = IdentityText(status.identity);
  // Rule 1: logged before the first byte, so that a crash from here on
  // leaves a line for every change that may have reached the file.
  if (ahead) journal->journal.Append(journal->entry);
  try {
    write_back.Change(record);
  } catch (const RunTimeError& failure) {
    if (!ahead) throw;
    write_back.FailWithJournal(failure, journal->journal);
  }
  // Rule 8: an undo's line behind its flushed put-back.
  if (journal != nullptr && !ahead) {
    try {
      journal->journal.Append(journal->entry);
    } catch (const RunTimeError& failure) {
      write_back.FailBehind(failure);
    }
  }
  // Rule 9: the change is on stable storage: the run reports it and ends
  // with 0, whatever signal came meanwhile or comes now.
  deferred.KeepToTheEnd();
}

}  // namespace ramparo
