#include "tool/record/placement.h"

#include <bitset>
#include <string>

#include "runtime/number_reader.h"
#include "runtime/number_text.h"
#include "tool/record/survey.h"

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

/// The write-back with its line in the journal, which goes in ahead of the
/// change and out again should the change go back (rules 1 and 6 of
/// tool/record/record_write_back.h).
void WriteJournalled(const PlacementTools& tools, int32_t position,
                     const SectorRecord& record, const SectorFound& at,
                     const Outcome& outcome) {
  JournalEntry entry;
  entry.time = JournalTime(tools.clock.NowUtc());
  entry.file = tools.file.FullPath();
  entry.sector = at.sector;
  entry.port = at.port;
  entry.before = at.found;
  entry.after = FighterFields::Of(record);
  if (outcome.limit) entry.limit = outcome.limit->value;
  entry.draw_times = outcome.draw_times;
  JournalStep step{*tools.journal, std::move(entry),
                   JournalStep::Order::kAhead};
  tools.file.WriteSectorRecord(position, record, &step);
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

/// A draw's end: the sector that qualified and was claimed, or 0, and
/// whether any record read had a port.
struct Drawn {
  int sector = 0;
  bool port_seen = false;
};

/// Draws sectors until one qualifies and is claimed into `record`, or
/// every sector was drawn and none was. A draw in `excluded`, where there
/// is one, is rejected unread. Out of line, so that the file system's open
/// is inlined into this loop rather than called through its table:
/// bench/README.md.
[[gnu::noinline]] Drawn DrawSector(RandomState& random,
                                   const SectorSet* excluded, SectorFile& file,
                                   Journal* journal, SectorRecord& record) {
  RejectedSectors rejected;
  bool port_seen = false;
  for (;;) {
    const int sector = DrawSectorNumber(random);
    if (excluded == nullptr || !excluded->Contains(sector)) {
      const int32_t position = RecordPosition(sector);
      ReadCandidate(position, record, file, journal);
      if (Qualifies(record) && file.ClaimSectorRecord(position, record))
        return {sector, true};
      port_seen = port_seen || record.PortNumber() != 0;
      file.CloseSectorFile();
    }
    if (rejected.AddAndCheckAll(sector)) return {0, port_seen};
  }
}

/// The sector, its port and its fields as `record` holds them.
SectorFound FoundIn(int sector, const SectorRecord& record) {
  return {sector, record.PortNumber(), FighterFields::Of(record)};
}

void Place(const PlacementTools& tools, std::string_view limit_text,
           const PlacementChoices& choices, Outcome& outcome,
           ChangeSoFar& change) {
  auto& [console, file, clock, random, journal] = tools;
  // Each reading is told, so that --clock can draw the same again.
  const LocalTime sectors_time = clock.Now();
  outcome.draw_times.emplace().sectors = sectors_time;
  SeedRandom(random, TimeOfDay(sectors_time));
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
      outcome.kind = SectorUnqualified{change.at.emplace(FoundIn(sector, record))};
      file.CloseSectorFile();
      return;
    }
  } else {
    const Drawn drawn =
        DrawSector(random, choices.excluded, file, journal, record);
    sector = drawn.sector;
    if (sector == 0) {
      NoSector none;
      if (!drawn.port_seen)
        none.portless = PortlessFileOf(file, choices.excluded != nullptr);
      outcome.kind = std::move(none);
      return;
    }
  }
  const int32_t position = RecordPosition(sector);
  const SectorFound& at = change.at.emplace(FoundIn(sector, record));

  console.SetColour(3);
  console.PrintText("Sector " + SingleToText(static_cast<float>(sector)) +
                        " Targetted for Port Toll Fighters",
                    true);

  const LocalTime count_time = clock.Now();
  outcome.draw_times->count = count_time;
  SeedRandom(random, TimeOfDay(count_time));
  if (choices.fighters) {
    record.SetField(kFighterCountOffset, *choices.fighters);
  } else {
    const NumberRead limit = ReadNumberText(limit_text);
    outcome.limit = limit;
    record.SetField(kFighterCountOffset, DrawFighterCount(random, limit.value));
  }
  record.SetField(kFighterModeOffset, 1);
  change.fighters = record.FighterCount();

  console.SetColour(11);
  console.PrintInteger(record.FighterCount(), false);
  console.PrintText(" Fighters Defending Port ", false);
  console.PrintInteger(record.PortNumber(), true);
  console.SetColour(3);

  record.SetField(kFighterOwnerOffset, OwnerForPort(record.PortNumber()));
  change.owner = record.FighterOwner();
  if (journal == nullptr)
    file.WriteSectorRecord(position, record);
  else
    WriteJournalled(tools, position, record, at, outcome);
  std::optional<RunTimeError> close_failure = file.CloseSectorFile();
  outcome.kind = Placed{file.use() == FileUse::kRehearses, at, *change.fighters,
                        *change.owner, std::move(close_failure)};
}

}  // namespace

Outcome PlacePortFighters(const PlacementTools& tools,
                          std::string_view limit_text,
                          const PlacementChoices& choices) {
  Outcome outcome;
  outcome.limit_text = limit_text;
  Progress progress;
  RecordFailure(outcome, progress, [&] {
    Place(tools, limit_text, choices, outcome, progress.change);
  });
  return outcome;
}

}  // namespace ramparo
