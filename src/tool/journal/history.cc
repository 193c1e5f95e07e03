#include "tool/journal/history.h"

#include <optional>
#include <string>

#include "tool/journal/change_search.h"
#include "tool/journal/undo_table.h"
#include "tool/journal/waiting_settlements.h"
#include "tool/report/fail_places.h"
#include "tool/report/file_error_codes.h"

namespace ramparo {

namespace {

/// What the listing works with, and where it is.
struct Listing {
  SectorFile& file;
  Journal& journal;
  const JournalledFile& journalled;
  Progress& progress;
};

/// Damage stops the listing, as it stops an undo.
[[noreturn]] void FailDamaged(const Listing& listing, int line,
                              std::string problem) {
  FailJournalDamaged(listing.journal, JournalDamage{line, std::move(problem)},
                     listing.progress);
}

/// A line's own number: the one it carries, or its place.
int NumberOf(Journal& journal, const JournalEntry& entry, int64_t offset) {
  if (entry.format == JournalFormat::kNumbered) return entry.line;
  return journal.LineNumberAt(offset);
}

/// The undo lines known by their bit alone, read again downwards from the
/// newest of them: they come in the order their changes are met.
class BitLines {
 public:
  explicit BitLines(const Listing& listing) : listing_(listing) {}

  /// After a line is pushed as a bit: the reading starts again at it.
  void Restart(int64_t offset) {
    lines_.emplace(listing_.journal.ReadForwardFrom(offset));
  }

  /// The undo line of the file below that settles line `undoes`, as a
  /// settlement, or none.
  std::optional<Settlement> Find(int undoes) {
    if (!lines_) return std::nullopt;
    for (;;) {
      FileLine line;
      bool more = false;
      if (const IoStatus status = lines_->Next(&line, &more); !status.ok())
        FailJournalRead(listing_.journal, status);
      if (!more) return std::nullopt;
      if (line.too_long) continue;
      const JournalLineRead read = ReadJournalLine(line.text, line.has_end);
      if (read.kind != JournalLineRead::Kind::kEntry) continue;
      const JournalEntry& entry = read.entry;
      if (!entry.settles() || entry.undoes != undoes ||
          !listing_.journalled.IsNamedBy(entry.file, entry.identity))
        continue;
      return Settlement{entry.undoes, entry.sector, line.offset, entry.settled,
                        NumberOf(listing_.journal, entry, line.offset)};
    }
  }

 private:
  const Listing& listing_;
  std::optional<LinesForward> lines_;
};

/// How `change` stands in the record now, which an undo would meet.
void JudgeNow(const Listing& listing, const JournalEntry& change,
              HistoryChange& listed) {
  SectorRecord record;
  listing.file.ReadSectorRecord(RecordPosition(change.sector), record);
  if (std::optional<JournalDamage> damage =
          PortMismatch(change, record.PortNumber())) {
    damage->line = listed.line;
    FailJournalDamaged(listing.journal, std::move(*damage), listing.progress);
  }
  listed.found = FighterFields::Of(record);
  listed.now = &UndoRuleFor(listed.found, change);
}

void List(const Listing& listing, History& history) {
  Journal& journal = listing.journal;
  const int most = history.asked > 0 ? history.asked : kMostHistory;
  LinesFromTheEnd lines = journal.ReadFromTheEnd();
  WaitingSettlements settlements;
  BitLines bit_lines(listing);
  std::vector<int64_t> passed_over;
  for (;;) {
    const LineOfFile read =
        NextLineOfFile(journal, lines, listing.journalled, passed_over);
    if (read.kind == LineOfFile::Kind::kEnd) break;
    if (read.kind == LineOfFile::Kind::kDamaged)
      FailDamaged(listing, journal.LineNumberAt(read.offset), read.problem);
    const JournalEntry& entry = read.entry;
    const int64_t offset = read.offset;
    if (entry.settles()) {
      if (!settlements.Push(Settlement{entry.undoes, entry.sector, offset,
                                       entry.settled,
                                       NumberOf(journal, entry, offset)},
                            entry.format == JournalFormat::kNumbered))
        FailDamaged(listing, journal.LineNumberAt(offset), kNamesNoChange);
      if (int64_t from = 0; settlements.TakeNewBitPush(&from))
        bit_lines.Restart(from);
      continue;
    }
    if (static_cast<int>(history.changes.size()) == most) {
      history.stopped = true;
      break;
    }
    HistoryChange& listed = history.changes.emplace_back();
    listed.line = NumberOf(journal, entry, offset);
    listed.time = entry.time;
    listed.sector = entry.sector;
    listed.port = entry.port;
    listed.before = entry.before;
    listed.after = entry.after;
    if (settlements.empty()) {
      JudgeNow(listing, entry, listed);
      continue;
    }
    Settlement settled = settlements.Pop();
    if (settled.offset < 0) {
      const std::optional<Settlement> found = bit_lines.Find(settled.undoes);
      // The line that settles it is not to be found again: no pairing.
      if (!found) FailDamaged(listing, settled.undoes, kNamesNoChange);
      settled = *found;
    }
    if ((settled.offset >= 0 && settled.sector != entry.sector) ||
        (entry.format == JournalFormat::kNumbered &&
         settled.undoes != entry.line))
      FailDamaged(listing,
                  settled.offset >= 0 ? journal.LineNumberAt(settled.offset)
                                      : settled.line,
                  kNamesNoChange);
    listed.settled_how = settled.rule;
    listed.settled_by = settled.line;
  }
  for (const int64_t offset : passed_over)
    listing.progress.passed_over_lines.push_back(journal.LineNumberAt(offset));
}

}  // namespace

Outcome ListHistory(SectorFile& file, Journal& journal, int asked) {
  Outcome outcome;
  outcome.journal_path = journal.full_path();
  Progress progress;
  progress.history = true;
  RecordFailure(outcome, progress, [&] {
    file.OpenSectorFile();
    const JournalledFile journalled{file.FullPath(),
                                    IdentityText(file.identity())};
    History history;
    history.file = journalled.path;
    history.asked = asked;
    if (!journal.Open(false)) {
      history.journal_found = false;
    } else {
      List({file, journal, journalled, progress}, history);
      outcome.passed_over = progress.passed_over_lines;
    }
    file.CloseSectorFile();
    outcome.kind = std::move(history);
  });
  return outcome;
}

}  // namespace ramparo
