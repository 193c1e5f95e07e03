/*
 * Searches the journal from its end for the change an undo takes back, and holds the line reading
 * and the failures that go with it. NextLineOfFile hands FindChangeToUndo one relevant line at a
 * time. Undo lines wait in a WaitingSettlements until a change further up takes one; the first
 * change that finds none waiting, and is not in also_settled, is the result. Damage ends the
 * search and is returned to the caller, while a failed read is raised at once.
 */
#include "tool/journal/change_search.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "tool/report/fail_places.h"
#include "tool/report/file_error_codes.h"
#include "tool/journal/waiting_settlements.h"

namespace ramparo {

namespace {

/// Where the line of `file` that says it settles line `undoes` starts,
/// read again from the end: for a settlement known by its bit alone.
int64_t SettlingLineOffset(Journal& journal, const JournalledFile& file,
                           int undoes) {
  LinesFromTheEnd lines = journal.ReadFromTheEnd();
  for (;;) {
    FileLine line;
    bool more = false;
    if (const IoStatus status = lines.Next(&line, &more); !status.ok())
      FailJournalRead(journal, status);
    if (!more) return 0;
    if (line.too_long) continue;
    const JournalLineRead read = ReadJournalLine(line.text, line.has_end);
    if (read.kind == JournalLineRead::Kind::kEntry && read.entry.settles() &&
        read.entry.undoes == undoes &&
        file.IsNamedBy(read.entry.file, read.entry.identity))
      return line.offset;
  }
}

}  // namespace

void FailJournalRead(const Journal& journal, IoStatus status) {
  RaiseRunTimeError(
      ErrorCodeFor(status.fault, FileStep::kRead), places::kJournalRead,
      FileFailureCause(FileStep::kRead, journal.full_path(), status.os_error));
}

void FailJournalDamaged(const Journal& journal, JournalDamage damage,
                        Progress& progress) {
  // Stored before the raise, which does not return, so that the report finds the damage in
  // progress.
  progress.journal_damage = std::move(damage);
  RaiseRunTimeError(kPathFileAccessError, places::kJournalDamaged,
                    FileFailureCause(FileStep::kRead, journal.full_path()));
}

std::optional<JournalDamage> PortMismatch(const JournalEntry& change,
                                          int16_t port_number) {
  if (change.port == port_number) return std::nullopt;
  return JournalDamage{change.line,
                       "its \"port\" is " + std::to_string(change.port) +
                           ", where sector " + std::to_string(change.sector) +
                           "'s PortNumber is " + std::to_string(port_number)};
}

LineOfFile NextLineOfFile(Journal& journal, LinesFromTheEnd& lines,
                          const JournalledFile& file,
                          std::vector<int64_t>& passed_over) {
  for (;;) {
    FileLine line;
    bool more = false;
    if (const IoStatus status = lines.Next(&line, &more); !status.ok())
      FailJournalRead(journal, status);
    LineOfFile read_line;
    // Still as constructed, so its kind is kEnd.
    if (!more) return read_line;
    read_line.offset = line.offset;
    // The text of such a line is not parsed, so nothing tells whose it is, and it counts as damage
    // that may be this file's.
    if (line.too_long) {
      read_line.kind = LineOfFile::Kind::kDamaged;
      read_line.problem = "it is longer than " +
                          std::to_string(kLongestLine / 1024) +
                          " KB, which no journal line is";
      return read_line;
    }
    JournalLineRead read = ReadJournalLine(line.text, line.has_end);
    if (read.kind == JournalLineRead::Kind::kBlank) continue;
    if (read.kind == JournalLineRead::Kind::kCutShort) {
      // Written whole before any change: a line cut short names none.
      passed_over.push_back(line.offset);
      continue;
    }
    // A damaged line whose file could not be read either may be this file's, so it is handed back
    // and not passed over.
    if (read.kind == JournalLineRead::Kind::kDamaged) {
      // Another file's line, however damaged, is another file's to mend.
      if (read.file && !file.IsNamedBy(*read.file, read.identity)) continue;
      read_line.kind = LineOfFile::Kind::kDamaged;
      read_line.problem = std::move(read.problem);
      return read_line;
    }
    if (!file.IsNamedBy(read.entry.file, read.entry.identity)) continue;
    read_line.kind = LineOfFile::Kind::kEntry;
    read_line.entry = std::move(read.entry);
    return read_line;
  }
}

ChangeSearch FindChangeToUndo(Journal& journal, const JournalledFile& file,
                              const std::vector<int>& also_settled) {
  ChangeSearch search;
  LinesFromTheEnd lines = journal.ReadFromTheEnd();
  // Settled in the order undos take them: the newest change first, so
  // the undo's line read last pairs with the next change up.
  WaitingSettlements settlements;
  std::vector<int64_t> passed_over;
  std::optional<int64_t> damaged_at;
  std::string problem;
  for (;;) {
    const LineOfFile read = NextLineOfFile(journal, lines, file, passed_over);
    if (read.kind == LineOfFile::Kind::kEnd) break;
    if (read.kind == LineOfFile::Kind::kDamaged) {
      damaged_at = read.offset;
      problem = read.problem;
      break;
    }
    const JournalEntry& entry = read.entry;
    const int64_t offset = read.offset;
    if (entry.settles()) {
      if (!settlements.Push(
              Settlement{entry.undoes, entry.sector, offset},
              entry.format == JournalFormat::kNumbered)) {
        damaged_at = offset;
        problem = kNamesNoChange;
        break;
      }
      continue;
    }
    if (settlements.empty()) {
      int number = entry.line;
      // The place of an unnumbered entry is looked up here only when also_settled has numbers to
      // compare it with; otherwise that is left until the entry is the change found.
      if (entry.format == JournalFormat::kUnnumbered &&
          (!also_settled.empty()))
        number = journal.LineNumberAt(offset);
      // A step a dry run took already: as good as settled.
      if (std::find(also_settled.begin(), also_settled.end(), number) !=
          also_settled.end())
        continue;
      search.change = entry;
      if (search.change->format == JournalFormat::kUnnumbered)
        search.change->line =
            number != 0 ? number : journal.LineNumberAt(offset);
      break;
    }
    const Settlement settled = settlements.Pop();
    // A negative offset marks a settlement known by its line number alone, so its sector cannot be
    // compared.
    const bool known_by_bit = settled.offset < 0;
    // An unnumbered change carries no number to compare, so only the sector can show a mismatch.
    if ((!known_by_bit && settled.sector != entry.sector) ||
        (entry.format == JournalFormat::kNumbered &&
         settled.undoes != entry.line)) {
      // The damage is laid to the undo's line, not to the change. Where only the bit is known, a
      // second read from the end has to find that line's offset.
      damaged_at = known_by_bit
                       ? SettlingLineOffset(journal, file, settled.undoes)
                       : settled.offset;
      problem = kNamesNoChange;
      break;
    }
  }
  // Change and damage are never both set, as each ends the loop. Both stay empty when the journal
  // runs out first.
  if (damaged_at)
    search.damage = JournalDamage{journal.LineNumberAt(*damaged_at), problem};
  // The offsets were gathered on the way up, so the numbers run from the newest line to the
  // oldest.
  for (const int64_t offset : passed_over)
    search.passed_over.push_back(journal.LineNumberAt(offset));
  return search;
}

}  // namespace ramparo
