#include "tool/undo.h"

#include "tool/change_search.h"
#include "tool/fail_places.h"
#include "tool/undo_table.h"

namespace ramparo {

namespace {

/// A damaged line stops the undo: never guessed at, the sysop mends or
/// moves it.
[[noreturn]] void FailDamaged(const Journal& journal, JournalDamage damage,
                              Outcome& outcome) {
  outcome.journal_damage = std::move(damage);
  RaiseRunTimeError(kPathFileAccessError, places::kJournalDamaged,
                    FileFailureCause(FileStep::kRead, journal.full_path()));
}

void Undo(SectorFile& file, Journal& journal, Clock& clock, Outcome& outcome) {
  file.OpenSectorFile();
  const JournalledFile journalled{file.FullPath(), IdentityText(file.identity())};
  outcome.undo_file = journalled.path;
  outcome.result = Result::kNothingToUndo;
  // A missing journal holds nothing to undo, and is not made. Held to the
  // end, so that two undos never take the same change.
  if (!journal.Open(false)) {
    outcome.journal_found = false;
    return;
  }
  const ChangeSearch search = FindChangeToUndo(journal, journalled);
  outcome.passed_over = search.passed_over;
  if (search.damage) FailDamaged(journal, *search.damage, outcome);
  if (!search.change) return;
  const JournalEntry& change = *search.change;

  outcome.sector = change.sector;
  outcome.change_line = change.line;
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
                outcome);
  }
  outcome.port = record.PortNumber();
  outcome.found = FighterFields::Of(record);
  outcome.expected = change.after;
  const UndoRule& rule = UndoRuleFor(outcome.found, change);
  const bool writes = rule.puts_back;
  if (writes) outcome.restored = change.before;

  // The line that settles the change, so that the next undo goes on to
  // the one before it.
  JournalEntry settles;
  settles.settled = &rule;
  settles.time = JournalTime(clock.NowUtc());
  settles.file = journalled.path;
  settles.identity = journalled.identity;
  settles.undoes = change.line;
  settles.sector = change.sector;
  settles.port = outcome.port;
  settles.before = outcome.found;
  settles.after = writes ? change.before : outcome.found;
  if (writes) {
    record.SetField(kFighterCountOffset, change.before.fighters);
    record.SetField(kFighterOwnerOffset, change.before.owner);
    record.SetField(kFighterModeOffset, change.before.mode);
    // Rule 8 of the write-back: settled behind the put-back, so that a
    // crash between the two leaves the record as it stood before the run,
    // which the next undo settles by itself.
    JournalStep step{journal, std::move(settles), JournalStep::Order::kBehind};
    file.WriteSectorRecord(position, record, &step);
    outcome.close_failure = file.CloseSectorFile();
  } else {
    // Nothing to write: the file is let go first, so that a failed close
    // leaves no line behind.
    file.CloseSectorFile();
    journal.Append(std::move(settles));
  }
  outcome.result = Result::kUndo;
  outcome.undo_rule = &rule;
}

}  // namespace

Outcome UndoNewestChange(SectorFile& file, Journal& journal, Clock& clock) {
  Outcome outcome;
  outcome.undo = true;
  outcome.dry_run = file.use() == FileUse::kRehearses;
  outcome.journal_path = journal.full_path();
  RecordFailure(outcome, [&] { Undo(file, journal, clock, outcome); });
  return outcome;
}

}  // namespace ramparo
