#include "tool/placement.h"

#include <bitset>
#include <string>

#include "runtime/number_reader.h"
#include "runtime/number_text.h"

namespace ramparo {

namespace {

/// The sectors drawn and rejected so far. The search gives up once every
/// sector has been among them, so a file with no candidate ends the run
/// instead of running for ever.
class RejectedSectors {
 public:
  /// Notes `sector`; whether every sector has now been rejected.
  bool AddAndCheckAll(int sector) {
    const auto index = static_cast<std::size_t>(sector);
    if (!seen_[index]) {
      seen_.set(index);
      ++count_;
    }
    return count_ == kSectorCount;
  }

 private:
  std::bitset<kSectorCount + 1> seen_;
  int count_ = 0;
};

/// The write-back with its line in `journal`, which goes in ahead of the
/// change and out again should the change fail. Out of line, so that the
/// search's loop keeps its registers.
[[gnu::noinline]] void WriteJournalled(int32_t position,
                                       const SectorRecord& record,
                                       SectorFile& file, Journal& journal,
                                       Clock& clock, const Outcome& outcome) {
  JournalEntry entry;
  entry.kind = EntryKind::kChange;
  entry.time = JournalTime(clock.NowUtc());
  entry.file = file.FullPath();
  entry.sector = *outcome.sector;
  entry.port = outcome.port;
  entry.before = outcome.found;
  entry.after = FighterFields::Of(record);
  entry.limit = outcome.limit->value;
  JournalStep step{journal, std::move(entry), JournalStep::Order::kAhead};
  file.WriteSectorRecord(position, record, &step);
}

void Place(std::string_view limit_text, Console& console, SectorFile& file,
           Clock& clock, RandomState& random, Journal* journal,
           Outcome& outcome) {
  SeedRandom(random, TimeOfDay(clock));
  console.SetColour(11);
  console.PrintText("Opening Twdata.Dat for input/output...", true);
  console.SetColour(3);

  RejectedSectors rejected;
  SectorRecord record;
  int sector = 0;
  int32_t position = 0;
  bool journal_held = journal == nullptr;
  for (;;) {
    sector = DrawSectorNumber(random);
    position = RecordPosition(sector);
    file.OpenSectorFile();
    if (!journal_held) {
      // Held before any record is locked, as an undo holds it: one order
      // of locks for both. A journal that cannot be had stops the run here.
      journal->Open(true);
      journal_held = true;
    }
    file.ReadSectorRecord(position, record);
    if (Qualifies(record) && file.ClaimSectorRecord(position, record)) break;
    file.CloseSectorFile();
    if (rejected.AddAndCheckAll(sector)) {
      outcome.result = Result::kNoSector;
      return;
    }
  }
  outcome.sector = sector;
  outcome.port = record.PortNumber();
  outcome.found = FighterFields::Of(record);

  console.SetColour(3);
  console.PrintText("Sector " + SingleToText(static_cast<float>(sector)) +
                        " Targetted for Port Toll Fighters",
                    true);

  SeedRandom(random, TimeOfDay(clock));
  const NumberRead limit = ReadNumberText(limit_text);
  outcome.limit = limit;
  record.SetField(kFighterCountOffset, DrawFighterCount(random, limit.value));
  record.SetField(kFighterModeOffset, 1);
  outcome.fighters = record.FighterCount();

  console.SetColour(11);
  console.PrintInteger(record.FighterCount(), false);
  console.PrintText(" Fighters Defending Port ", false);
  console.PrintInteger(record.PortNumber(), true);
  console.SetColour(3);

  record.SetField(kFighterOwnerOffset, OwnerForPort(record.PortNumber()));
  outcome.owner = record.FighterOwner();
  if (journal == nullptr)
    file.WriteSectorRecord(position, record);
  else
    WriteJournalled(position, record, file, *journal, clock, outcome);
  outcome.close_failure = file.CloseSectorFile();
  outcome.result = file.use() == FileUse::kRehearses ? Result::kDryRun
                                                     : Result::kDone;
}

}  // namespace

Outcome PlacePortFighters(std::string_view limit_text, Console& console,
                          SectorFile& file, Clock& clock, RandomState& random,
                          Journal* journal) {
  Outcome outcome;
  outcome.limit_text = limit_text;
  RecordFailure(outcome, [&] {
    Place(limit_text, console, file, clock, random, journal, outcome);
  });
  return outcome;
}

}  // namespace ramparo
