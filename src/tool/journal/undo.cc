#include "tool/journal/undo.h"

#include <utility>
#include <vector>

#include "tool/journal/change_search.h"
#include "tool/report/fail_places.h"
#include "tool/journal/undo_table.h"

namespace ramparo {

namespace {

/// What an undo works with.
struct UndoTools {
  SectorFile& file;
  Journal& journal;
  Clock& clock;
};

/// What the earlier steps of a dry run would have done, seen by the next
/// one as done: the lines they settled, and the records they put back.
struct Rehearsed {
  std::vector<int> settled;
  std::vector<std::pair<int, FighterFields>> put_back;
};

/// One undo, twdata.dat and the journal open: the newest change not
/// settled judged and settled, into `undone`; false when none is left.
bool UndoOne(const UndoTools& tools, const JournalledFile& journalled,
             Outcome& outcome, Progress& progress, Rehearsed* rehearsed,
             Undone& undone) {
  auto& [file, journal, clock] = tools;
  static const std::vector<int> kNoneSettled;
  const ChangeSearch search = FindChangeToUndo(
      journal, journalled, rehearsed ? rehearsed->settled : kNoneSettled);
  outcome.passed_over = search.passed_over;
  if (search.damage) FailJournalDamaged(journal, *search.damage, progress);
  if (!search.change) {
    file.CloseSectorFile();
    return false;
  }
  const JournalEntry& change = *search.change;

  progress.change = {};
  SectorFound& at = progress.change.at.emplace();
  at.sector = change.sector;
  const int32_t position = RecordPosition(change.sector);
  SectorRecord record;
  file.ClaimSectorRecord(position, record);
  if (std::optional<JournalDamage> damage =
          PortMismatch(change, record.PortNumber()))
    FailJournalDamaged(journal, std::move(*damage), progress);
  if (rehearsed) {
    // The record as the dry run's earlier steps would have left it.
    for (const auto& [sector, fields] : rehearsed->put_back) {
      if (sector != change.sector) continue;
      record.SetField(kFighterCountOffset, fields.fighters);
      record.SetField(kFighterOwnerOffset, fields.owner);
      record.SetField(kFighterModeOffset, fields.mode);
    }
  }
  at.port = record.PortNumber();
  at.found = FighterFields::Of(record);
  const UndoRule& rule = UndoRuleFor(at.found, change);
  undone = Undone{&rule, file.use() == FileUse::kRehearses, at, journalled.path,
                  change.line, change.after, std::nullopt, std::nullopt};
  if (rule.puts_back) undone.restored = change.before;
  if (rehearsed) {
    rehearsed->settled.push_back(change.line);
    if (rule.puts_back)
      rehearsed->put_back.emplace_back(change.sector, change.before);
  }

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
  undone.journal_line = journal.appended_line();
  return true;
}

/// Opens twdata.dat and the journal, which stays locked to the end, so
/// that two undos never take the same change: the file as the journal
/// names it, or none where the journal is missing (it is not made).
std::optional<JournalledFile> OpenBoth(const UndoTools& tools,
                                       Outcome& outcome) {
  tools.file.OpenSectorFile();
  JournalledFile journalled{tools.file.FullPath(),
                            IdentityText(tools.file.identity())};
  if (tools.journal.Open(false)) return journalled;
  outcome.kind = NothingToUndo{false, journalled.path};
  return std::nullopt;
}

void Undo(const UndoTools& tools, Outcome& outcome, Progress& progress) {
  const std::optional<JournalledFile> journalled = OpenBoth(tools, outcome);
  if (!journalled) return;
  Undone undone;
  if (!UndoOne(tools, *journalled, outcome, progress, nullptr, undone)) {
    outcome.kind = NothingToUndo{true, journalled->path};
    return;
  }
  outcome.kind = std::move(undone);
}

/// The steps of --undo=N (`asked`, 0 for all), each one undo.
void UndoInSteps(const UndoTools& tools, int asked, Outcome& outcome,
                 Progress& progress) {
  const std::optional<JournalledFile> journalled = OpenBoth(tools, outcome);
  if (!journalled) return;
  UndoSteps& steps = progress.undo_steps.emplace();
  steps.dry_run = tools.file.use() == FileUse::kRehearses;
  steps.asked = asked;
  steps.file = journalled->path;
  std::optional<Rehearsed> rehearsed;
  if (steps.dry_run) rehearsed.emplace();
  while (asked == 0 || static_cast<int>(steps.steps.size()) < asked) {
    // Each step after the first opens twdata.dat again, as an undo does.
    if (!steps.steps.empty()) tools.file.OpenSectorFile();
    Undone undone;
    if (!UndoOne(tools, *journalled, outcome, progress,
                 rehearsed ? &*rehearsed : nullptr, undone)) {
      steps.ran_out = true;
      break;
    }
    steps.steps.push_back(std::move(undone));
  }
  progress.change = {};
  outcome.kind = std::move(steps);
  progress.undo_steps.reset();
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

Outcome UndoChangesInSteps(SectorFile& file, Journal& journal, Clock& clock,
                           int asked) {
  Outcome outcome;
  outcome.journal_path = journal.full_path();
  Progress progress;
  progress.undo = true;
  RecordFailure(outcome, progress, [&] {
    UndoInSteps({file, journal, clock}, asked, outcome, progress);
  });
  return outcome;
}

}  // namespace ramparo
