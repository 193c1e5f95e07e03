#include "tool/undo.h"

#include "tool/fail_places.h"
#include "tool/report.h"

namespace ramparo {

namespace {

void Undo(SectorFile& file, Journal& journal, Clock& clock, Outcome& outcome) {
  if (!file.OpenSectorFile()) {
    outcome.result = Result::kNoSector;
    outcome.file_found = false;
    return;
  }
  const std::string path = file.FullPath();
  outcome.result = Result::kNothingToUndo;
  // A missing journal holds nothing to undo, and is not made. Held to the
  // end, so that two undos never take the same change.
  if (!journal.Open(false)) return;
  const JournalContents contents = journal.Read();
  if (contents.damage) {
    // Never guessed at: the sysop mends or moves the line.
    outcome.journal_damage = contents.damage;
    FailureCause cause;
    cause.step = FileStep::kRead;
    cause.path = journal.full_path();
    RaiseRunTimeError(kPathFileAccessError, places::kJournalDamaged,
                      std::move(cause));
  }
  const JournalEntry* change = NewestChangeNotUndone(contents, path);
  if (change == nullptr) return;

  outcome.sector = change->sector;
  outcome.journal_line = change->line;
  const int32_t position = RecordPosition(change->sector);
  SectorRecord record;
  file.ClaimSectorRecord(position, record);
  outcome.port = record.PortNumber();
  outcome.before = FighterFields::Of(record);
  if (!(outcome.before == change->after)) {
    // The game or a player changed it since: their change stands.
    outcome.result = Result::kNotUndone;
    outcome.expected = change->after;
    file.CloseSectorFile();
    return;
  }
  record.SetField(kFighterCountOffset, change->before.fighters);
  record.SetField(kFighterOwnerOffset, change->before.owner);
  record.SetField(kFighterModeOffset, change->before.mode);
  outcome.after = change->before;
  const bool rehearses = file.use() == FileUse::kRehearses;
  file.WriteSectorRecord(position, record, [&] {
    Outcome line = outcome;
    line.result = Result::kUndone;
    journal.Append(JournalLine(line, clock.NowUtc(), path));
  });
  outcome.close_failure = file.CloseSectorFile();
  outcome.result = rehearses ? Result::kWouldUndo : Result::kUndone;
}

}  // namespace

Outcome UndoNewestChange(SectorFile& file, Journal& journal, Clock& clock) {
  Outcome outcome;
  outcome.undo = true;
  outcome.journal_path = journal.full_path();
  RecordFailure(outcome, [&] { Undo(file, journal, clock, outcome); });
  return outcome;
}

}  // namespace ramparo
