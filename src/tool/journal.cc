/*
 * Appends changes to a journal file and reads them back as checked entries. Open gets the handle
 * and the lock; Read then takes in the whole text and hands it to ReadJournalText, which stops at
 * the first line that breaks a rule. NewestChangeNotUndone works on that result. Append writes one
 * line, flushes it and closes the file, which ends the lock. Failures go through Fail, which
 * closes the journal before it raises. A dry run takes the same paths, but creates nothing, only
 * tests the lock and appends nothing.
 */
#include "tool/journal.h"

#include <variant>

#include "platform/os_error_faults.h"
#include "tool/fail_places.h"
#include "tool/file_error_codes.h"
#include "tool/json_reader.h"
#include "tool/report.h"
#include "tool/sector_record.h"

namespace ramparo {

namespace {

/// How long to wait between attempts on a journal locked elsewhere.
constexpr std::chrono::milliseconds kLockRetryStep(10);

/// The read of the whole journal goes in pieces of this size.
constexpr std::size_t kPiece = 64 * 1024;

/// A whole number of the object `item` at `key` within [low, high].
std::optional<int64_t> WholeNumber(const JsonItem& item, const char* key,
                                   int64_t low, int64_t high) {
  // A missing key, a value of another kind and a number out of range give the same empty result,
  // so callers cannot tell them apart.
  const JsonItem* value = item.Find(key);
  if (value == nullptr || value->kind != JsonItem::Kind::kNumber ||
      value->number < low || value->number > high)
    return std::nullopt;
  return value->number;
}

std::optional<FighterFields> Fields(const JsonItem& item, const char* key) {
  const JsonItem* value = item.Find(key);
  if (value == nullptr || value->kind != JsonItem::Kind::kObject)
    return std::nullopt;
  // The range is that of int16_t, so the casts below lose nothing: 32767 passes, while 32768 makes
  // the whole object count as missing.
  const auto field = [&](const char* name) {
    return WholeNumber(*value, name, -32768, 32767);
  };
  const auto fighters = field(json_keys::kFighters);
  const auto owner = field(json_keys::kOwner);
  const auto mode = field(json_keys::kMode);
  if (!fighters || !owner || !mode) return std::nullopt;
  return FighterFields{static_cast<int16_t>(*fighters),
                       static_cast<int16_t>(*owner),
                       static_cast<int16_t>(*mode)};
}

/// The entry that `line` holds, or why it holds none.
std::variant<JournalEntry, std::string> ReadEntry(std::string_view text,
                                                  int line) {
  const std::optional<JsonItem> item = ReadJsonObject(text);
  if (!item) return std::string("it is not a JSON object");
  JournalEntry entry;
  entry.line = line;
  const JsonItem* result = item->Find(json_keys::kResult);
  if (result == nullptr || result->kind != JsonItem::Kind::kString ||
      (result->text != json_keys::kDone && result->text != json_keys::kUndone))
    return std::string("it has no \"result\" of \"done\" or \"undone\"");
  entry.undo = result->text == json_keys::kUndone;
  const JsonItem* file = item->Find(json_keys::kFile);
  if (file == nullptr || file->kind != JsonItem::Kind::kString ||
      file->text.empty())
    return std::string("it has no \"file\"");
  entry.file = file->text;
  // The time has to be there as a string, but the entry does not keep it.
  const JsonItem* time = item->Find(json_keys::kTime);
  if (time == nullptr || time->kind != JsonItem::Kind::kString)
    return std::string("it has no \"time\"");
  const auto sector = WholeNumber(*item, json_keys::kSector, 1, kSectorCount);
  if (!sector) return std::string("it has no \"sector\" from 1 to 1000");
  entry.sector = static_cast<int>(*sector);
  const auto port = WholeNumber(*item, json_keys::kPort, -32768, 32767);
  if (!port) return std::string("it has no \"port\"");
  entry.port = static_cast<int16_t>(*port);
  const auto before = Fields(*item, json_keys::kBefore);
  const auto after = Fields(*item, json_keys::kAfter);
  if (!before || !after)
    return std::string(
        "it has no \"before\" and \"after\" with fighters, owner and mode");
  entry.before = *before;
  entry.after = *after;
  if (entry.undo) {
    const auto undoes = WholeNumber(*item, json_keys::kUndoes, 1, line - 1);
    if (!undoes) return std::string("it has no \"undoes\" of an earlier line");
    entry.undoes = static_cast<int>(*undoes);
  }
  return entry;
}

}  // namespace

// Entries read before the damage stay in the result, so a caller has to look at the damage before
// taking them for the whole journal. An empty text gives neither entries nor damage.
JournalContents ReadJournalText(std::string_view text) {
  JournalContents contents;
  int line = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    ++line;
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      // Never guessed at: a line without its end was cut short.
      contents.damage = JournalDamage{line, "it was cut short"};
      return contents;
    }
    std::variant<JournalEntry, std::string> entry =
        ReadEntry(text.substr(start, end - start), line);
    if (std::string* problem = std::get_if<std::string>(&entry)) {
      contents.damage = JournalDamage{line, std::move(*problem)};
      return contents;
    }
    JournalEntry& read = std::get<JournalEntry>(entry);
    // Each earlier line has added exactly one entry, so line n sits at index n - 1. ReadEntry has
    // held undoes between 1 and line - 1, which keeps the index below inside the vector.
    if (read.undo) {
      // It must name a change of the same record that it put back.
      const JournalEntry& undone = contents.entries[
          static_cast<std::size_t>(read.undoes - 1)];
      if (undone.undo || undone.file != read.file ||
          undone.sector != read.sector) {
        contents.damage = JournalDamage{
            line, "its \"undoes\" names no change of the same record"};
        return contents;
      }
    }
    contents.entries.push_back(std::move(read));
    start = end + 1;
  }
  return contents;
}

// The result points into contents.entries, so it is valid only while contents lives on unchanged.
const JournalEntry* NewestChangeNotUndone(const JournalContents& contents,
                                          const std::string& file) {
  std::vector<bool> undone(contents.entries.size() + 1, false);
  for (const JournalEntry& entry : contents.entries)
    if (entry.undo) undone[static_cast<std::size_t>(entry.undoes)] = true;
  for (auto it = contents.entries.rbegin(); it != contents.entries.rend();
       ++it)
    if (!it->undo && it->file == file &&
        !undone[static_cast<std::size_t>(it->line)])
      return &*it;
  return nullptr;
}

Journal::Journal(FileSystem& file_system, Timer& timer, std::string path,
                 std::chrono::milliseconds patience, bool rehearses)
    : file_system_(file_system),
      timer_(timer),
      path_(std::move(path)),
      patience_(patience),
      rehearses_(rehearses) {
  const PathParts given = SplitPath(path_);
  full_path_ = file_system_.FullPath(given.folder, given.name);
}

Journal::~Journal() { Close(); }

void Journal::Close() {
  // Makes a repeated close harmless: Append and Fail close the journal, and the destructor calls
  // this again.
  if (!open_) return;
  open_ = false;
  file_system_.CloseFile(handle_);
}

void Journal::Fail(IoStatus status, FileStep step, FailSite place) {
  FailureCause cause;
  cause.step = step;
  cause.path = full_path_;
  if (status.os_error != 0) cause.os_error = DescribeOsError(status.os_error);
  Close();
  RaiseRunTimeError(place == places::kJournalLockHeldElsewhere
                        ? kPermissionDenied
                        : ErrorCodeFor(status.fault, step),
                    place, std::move(cause));
}

bool Journal::Open(bool create) {
  // A dry run makes nothing: a journal still to be made needs its folder.
  const IoStatus status = file_system_.OpenForAppending(
      path_, create && !rehearses_, &handle_);
  if (status.fault == IoFault::kNotFound) {
    if (!create) return false;
    if (rehearses_) {
      DirectoryHandle folder = 0;
      IoStatus found =
          file_system_.OpenDirectory(SplitPath(path_).folder, &folder);
      // A folder that is not there is what the run's create would meet.
      if (found.fault == IoFault::kNotFound) found.fault = IoFault::kPathNotFound;
      if (!found.ok())
        Fail(found, FileStep::kCreate, places::kJournalFolder);
      file_system_.CloseDirectory(folder);
      // True with open_ still false: Read then gives empty contents and Append returns at once.
      return true;
    }
  }
  if (!status.ok())
    Fail(status, create ? FileStep::kCreate : FileStep::kOpen,
         places::kJournalOpen);
  // Set before the checks below, so that Fail closes the handle when one of them raises.
  open_ = true;
  FileStatus file;
  const IoStatus learnt = file_system_.GetFileStatus(handle_, &file);
  if (!learnt.ok()) Fail(learnt, FileStep::kStatus, places::kJournalRead);
  if (!file.regular)
    Fail(IoStatus(IoFault::kNotRegularFile), FileStep::kOpen,
         places::kJournalNotRegular);
  Lock();
  return true;
}

void Journal::Lock() {
  const auto attempt = [&] {
    return rehearses_ ? file_system_.TestLockRange(handle_, 0, 0, true)
                      : file_system_.TryLockRange(handle_, 0, 0, true);
  };
  IoStatus status = attempt();
  // Another run appends for a moment; one that holds it longer than a
  // record would be waited for is told.
  if (status.fault == IoFault::kSharingViolation &&
      patience_ > std::chrono::milliseconds::zero()) {
    // The deadline is looked at only after a sleep and a new attempt, so there is at least one
    // retry, and the wait can run past patience_. With 25 ms, attempts come at about 0, 10, 20 and
    // 30 ms.
    const std::chrono::milliseconds deadline = timer_.Elapsed() + patience_;
    do {
      timer_.Sleep(kLockRetryStep);
      status = attempt();
    } while (status.fault == IoFault::kSharingViolation &&
             timer_.Elapsed() < deadline);
  }
  if (status.fault == IoFault::kSharingViolation)
    Fail(status, FileStep::kLock, places::kJournalLockHeldElsewhere);
  // kNotSupported is let through: where the file system offers no locks, the run goes on without
  // one.
  if (!status.ok() && status.fault != IoFault::kNotSupported)
    Fail(status, FileStep::kLock, places::kJournalLock);
}

JournalContents Journal::Read() {
  std::string text;
  if (!open_) return ReadJournalText(text);
  for (;;) {
    // The text grows by a whole piece and then shrinks to what arrived, so a short read just moves
    // the next offset. A journal of 100 KB can arrive as 64 KB, 36 KB and then 0 bytes, which ends
    // the loop.
    const std::size_t at = text.size();
    text.resize(at + kPiece);
    std::size_t done = 0;
    const IoStatus status = file_system_.ReadAt(
        handle_, static_cast<int64_t>(at), text.data() + at, kPiece, &done);
    if (!status.ok() || done > kPiece)
      Fail(status.ok() ? IoStatus(IoFault::kDeviceError) : status,
           FileStep::kRead, places::kJournalRead);
    text.resize(at + done);
    if (done == 0) break;
  }
  return ReadJournalText(text);
}

void Journal::Append(const std::string& line) {
  if (rehearses_ || !open_) return;
  FileStatus file;
  const IoStatus learnt = file_system_.GetFileStatus(handle_, &file);
  if (!learnt.ok()) Fail(learnt, FileStep::kStatus, places::kJournalRead);
  // After a line cut short by a crash, the new one still stands alone.
  bool after_a_cut_line = false;
  if (file.size > 0) {
    char last = '\n';
    std::size_t done = 0;
    after_a_cut_line =
        file_system_.ReadAt(handle_, file.size - 1, &last, 1, &done).ok() &&
        done == 1 && last != '\n';
  }
  // When a file of 120 bytes ends in '}', the text is a newline, the line and another newline,
  // written at offset 120. When it ends in a newline, the first one is left out.
  std::string text(after_a_cut_line ? 1 : 0, '\n');
  text.append(line).push_back('\n');
  std::size_t done = 0;
  IoStatus status =
      file_system_.WriteAt(handle_, file.size, text.data(), text.size(), &done);
  FailSite place = places::kJournalWrite;
  FileStep step = FileStep::kWrite;
  // Only a complete write is flushed. From then on place and step name the flush, so that Fail
  // reports the step that went wrong. A file system that cannot flush counts as success.
  if (status.ok() && done == text.size()) {
    status = file_system_.SyncFile(handle_);
    if (status.fault == IoFault::kNotSupported) status = IoStatus();
    place = places::kJournalSync;
    step = FileStep::kSync;
  } else if (status.ok()) {
    status = IoStatus(IoFault::kNoSpace);  // fewer bytes taken than given
  }
  if (!status.ok()) {
    // What this run added goes again, as long as nobody added after it.
    FileStatus now;
    // Growth beyond the length of the text means that another writer's bytes follow. With 120
    // bytes before and a text of 80, a size of 150 is cut back to 120, and one of 230 is left
    // alone. This has to come before Fail, which closes the handle.
    if (file_system_.GetFileStatus(handle_, &now).ok() && now.size > file.size &&
        now.size <= file.size + static_cast<int64_t>(text.size()))
      file_system_.TruncateFile(handle_, file.size);
    Fail(status, step, place);
  }
  // Ends the lock. Until the next Open, Read gives no entries and Append does nothing.
  Close();
}

}  // namespace ramparo
