#include "tool/journal/change_search.h"

#include "tool/report/fail_places.h"
#include "tool/report/file_error_codes.h"

namespace ramparo {

namespace {

/// An undo's line read on the way up, whose change is still above.
struct Settlement {
  int undoes;
  int sector;
  int64_t offset;
};

[[noreturn]] void FailRead(const Journal& journal, IoStatus status) {
  RaiseRunTimeError(
      ErrorCodeFor(status.fault, FileStep::kRead), places::kJournalRead,
      FileFailureCause(FileStep::kRead, journal.full_path(), status.os_error));
}

}  // namespace

ChangeSearch FindChangeToUndo(Journal& journal, const JournalledFile& file) {
  ChangeSearch search;
  LinesFromTheEnd lines = journal.ReadFromTheEnd();
  // Settled in the order undos take them: the newest change first, so
  // the undo's line read last pairs with the next change up.
  std::vector<Settlement> settlements;
  std::vector<int64_t> passed_over;
  std::optional<int64_t> damaged_at;
  std::string problem;
  for (;;) {
    FileLine line;
    bool more = false;
    if (const IoStatus status = lines.Next(&line, &more); !status.ok())
      FailRead(journal, status);
    if (!more) break;
    if (line.too_long) {
      damaged_at = line.offset;
      problem = "it is longer than " + std::to_string(kLongestLine / 1024) +
                " KB, which no journal line is";
      break;
    }
    const JournalLineRead read = ReadJournalLine(line.text, line.has_end);
    if (read.kind == JournalLineRead::Kind::kBlank) continue;
    if (read.kind == JournalLineRead::Kind::kCutShort) {
      // Written whole before any change: a line cut short names none.
      passed_over.push_back(line.offset);
      continue;
    }
    if (read.kind == JournalLineRead::Kind::kDamaged) {
      // Another file's line, however damaged, is another file's to mend.
      if (read.file && !file.IsNamedBy(*read.file, read.identity)) continue;
      damaged_at = line.offset;
      problem = read.problem;
      break;
    }
    const JournalEntry& entry = read.entry;
    if (!file.IsNamedBy(entry.file, entry.identity)) continue;
    if (entry.settles()) {
      settlements.push_back(Settlement{entry.undoes, entry.sector, line.offset});
      continue;
    }
    if (settlements.empty()) {
      search.change = entry;
      if (search.change->format == JournalFormat::kUnnumbered)
        search.change->line = journal.LineNumberAt(line.offset);
      break;
    }
    const Settlement settled = settlements.back();
    settlements.pop_back();
    if (settled.sector != entry.sector ||
        (entry.format == JournalFormat::kNumbered &&
         settled.undoes != entry.line)) {
      damaged_at = settled.offset;
      problem = "its \"undoes\" names no change of the same record";
      break;
    }
  }
  if (damaged_at)
    search.damage = JournalDamage{journal.LineNumberAt(*damaged_at), problem};
  for (const int64_t offset : passed_over)
    search.passed_over.push_back(journal.LineNumberAt(offset));
  return search;
}

}  // namespace ramparo
