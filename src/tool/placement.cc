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
/// change and out again should the change fail.
void WriteJournalled(int32_t position, const SectorRecord& record,
                     SectorFile& file, Journal& journal, Clock& clock,
                     const Outcome& outcome) {
  JournalEntry entry;
  entry.kind = EntryKind::kChange;
  entry.time = JournalTime(clock.NowUtc());
  entry.file = file.FullPath();
  entry.sector = *outcome.sector;
  entry.port = outcome.port;
  entry.before = outcome.found;
  entry.after = FighterFields::Of(record);
  if (outcome.limit) entry.limit = outcome.limit->value;
  JournalStep step{journal, std::move(entry), JournalStep::Order::kAhead};
  file.WriteSectorRecord(position, record, &step);
}

/// Opens the file for one candidate and reads its record; the journal is
/// had first, before any record is locked, as an undo has it: one order of
/// locks for both. A journal that cannot be had stops the run here.
inline void ReadCandidate(int32_t position, SectorRecord& record,
                          SectorFile& file, Journal*& unheld_journal) {
  file.OpenSectorFile();
  if (unheld_journal != nullptr) {
    unheld_journal->Open(true);
    unheld_journal = nullptr;
  }
  file.ReadSectorRecord(position, record);
}

/// Draws sectors until one qualifies and is claimed into `record`: that
/// sector, or 0 once every sector was drawn and none was. A draw in
/// `excluded`, where there is one, is rejected unread.
int DrawSector(RandomState& random, const SectorSet* excluded,
               SectorFile& file, Journal* journal, SectorRecord& record) {
  RejectedSectors rejected;
  for (;;) {
    const int sector = DrawSectorNumber(random);
    if (excluded == nullptr || !excluded->Contains(sector)) {
      const int32_t position = RecordPosition(sector);
      ReadCandidate(position, record, file, journal);
      if (Qualifies(record) && file.ClaimSectorRecord(position, record))
        return sector;
      file.CloseSectorFile();
    }
    if (rejected.AddAndCheckAll(sector)) return 0;
  }
}

void Place(std::string_view limit_text, Console& console, SectorFile& file,
           Clock& clock, RandomState& random, Journal* journal,
           const PlacementChoices& choices, Outcome& outcome) {
  SeedRandom(random, TimeOfDay(clock));
  console.SetColour(11);
  console.PrintText("Opening Twdata.Dat for input/output...", true);
  console.SetColour(3);

  SectorRecord record;
  int sector = 0;
  if (choices.sector) {
    sector = *choices.sector;
    Journal* unheld_journal = journal;
    ReadCandidate(RecordPosition(sector), record, file, unheld_journal);
    if (!Qualifies(record) ||
        !file.ClaimSectorRecord(RecordPosition(sector), record)) {
      // Named, not drawn: the run ends here and says why.
      outcome.result = Result::kSectorUnqualified;
      outcome.sector = sector;
      outcome.port = record.PortNumber();
      outcome.found = FighterFields::Of(record);
      file.CloseSectorFile();
      return;
    }
  } else {
    sector = DrawSector(random, choices.excluded, file, journal, record);
    if (sector == 0) {
      outcome.result = Result::kNoSector;
      return;
    }
  }
  const int32_t position = RecordPosition(sector);
  outcome.sector = sector;
  outcome.port = record.PortNumber();
  outcome.found = FighterFields::Of(record);

  console.SetColour(3);
  console.PrintText("Sector " + SingleToText(static_cast<float>(sector)) +
                        " Targetted for Port Toll Fighters",
                    true);

  SeedRandom(random, TimeOfDay(clock));
  if (choices.fighters) {
    record.SetField(kFighterCountOffset, *choices.fighters);
  } else {
    const NumberRead limit = ReadNumberText(limit_text);
    outcome.limit = limit;
    record.SetField(kFighterCountOffset, DrawFighterCount(random, limit.value));
  }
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
                          Journal* journal,
                          const PlacementChoices& choices) {
  Outcome outcome;
  outcome.limit_text = limit_text;
  RecordFailure(outcome, [&] {
    Place(limit_text, console, file, clock, random, journal, choices, outcome);
  });
  return outcome;
}

}  // namespace ramparo
