#include "tool/journal/undo.h"

#include "tool/journal/change_search.h"
#include "tool/report/fail_places.h"
#include "tool/journal/undo_table.h"

namespace ramparo {

namespace {

/// A damaged line stops the undo: never guessed at, the sysop mends or
/// moves it.
[[noreturn]] void FailDamaged(const Journal& journal, JournalDamage damage,
                              Progress& progress) {
  progress.journal_damage = std::move(damage);
  RaiseRunTimeError(kPathFileAccessError, places::kJournalDamaged,
                    FileFailureCause(FileStep::kRead, journal.full_path()));
}

/// What an undo works with.
struct UndoTools {
  SectorFile& file;
  Journal& journal;
  Clock& clock;
};

void Undo(const UndoTools& tools, Outcome& outcome, Progress& progress) {
  auto& [file, journal, clock] = tools;
  file.OpenSectorFile();
  const JournalledFile journalled{file.FullPath(), IdentityText(file.identity())};
  // A missing journal holds nothing to undo, and is not made. Held to the
  // end, so that two undos never take the same change.
  if (!journal.Open(false)) {
    outcome.kind = NothingToUndo{false, journalled.path};
    return;
  }
  const ChangeSearch search = FindChangeToUndo(journal, journalled);
  outcome.passed_over = search.passed_over;
  if (search.damage) FailDamaged(journal, *search.damage, progress);
  if (!search.change) {
    outcome.kind = NothingToUndo{true, journalled.path};
    return;
  }
  const JournalEntry& change = *search.change;

  SectorFound& at = progress.change.at.emplace();
  at.sector = change.sector;
  const int32_t position = RecordPosition(change.sector);
  SectorRecord record;
  file.ClaimSectorRecord(position, record);
  if (record.PortNumber() != change.port) {
    // No run of the tool's wrote that line for this record: damage, as
    // any other.
    FailDamaged(journal,
                JournalDamage{change.line,
                              "its \"port\" is " + std::to_string(change.port) +
                                  ", where sector " +
                                  std::to_string(change.sector) +
                                  "'s PortNumber is " +
                                  std::to_string(record.PortNumber())},
                progress);
  }
  at.port = record.PortNumber();
  at.found = FighterFields::Of(record);
  const UndoRule& rule = UndoRuleFor(at.found, change);
  Undone undone{&rule, file.use() == FileUse::kRehearses, at, journalled.path,
                change.line, change.after, std::nullopt, std::nullopt};
  if (rule.puts_back) undone.restored = change.before;

  // The line that settles the change, so that the next undo goes on to
  // the one before it.
  JournalEntry settles;
  settles.settled = &rule;
  settles.time = JournalTime(clock.NowUtc());
  settles.file = journalled.path;
  settles.identity = journalled.identity;
  settles.undoes = change.line;
  settles.sector = change.sector;
  settles.port = at.port;
  settles.before = at.found;
  settles.after = rule.puts_back ? change.before : at.found;
  if (rule.puts_back) {
    record.SetField(kFighterCountOffset, change.before.fighters);
    record.SetField(kFighterOwnerOffset, change.before.owner);
    record.SetField(kFighterModeOffset, change.before.mode);
    // Rule 8 of the write-back: settled behind the put-back, so that a
    // crash between the two leaves the record as it stood before the run,
    // which the next undo settles by itself.
    JournalStep step{journal, std::move(settles), JournalStep::Order::kBehind};
    file.WriteSectorRecord(position, record, &step);
    undone.close_failure = file.CloseSectorFile();
  } else {
    // Nothing to write: the file is let go first, so that a failed close
    // leaves no line behind.
    file.CloseSectorFile();
    journal.Append(std::move(settles));
  }
  outcome.kind = std::move(undone);
}

}  // namespace

Outcome UndoNewestChange(SectorFile& file, Journal& journal, Clock& clock) {
  Outcome outcome;
  outcome.journal_path = journal.full_path();
  Progress progress;
  progress.undo = true;
  RecordFailure(outcome, progress,
                [&] { Undo({file, journal, clock}, outcome, progress); });
  return outcome;
}

}  // namespace ramparo
