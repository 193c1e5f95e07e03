#include "tool/placement.h"

#include <bitset>
#include <string>

#include "runtime/number_reader.h"
#include "runtime/number_text.h"

namespace ramparo {

namespace {

constexpr char kNoFileText[] =
    "twdata.dat was not found here; nothing was changed.";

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

}  // namespace

PlacementResult PlacePortFighters(std::string_view limit_text, Console& console,
                                  SectorFile& file, Clock& clock,
                                  RandomState& random, bool dry_run,
                                  PlacementReport& report) {
  SeedRandom(random, TimeOfDay(clock));
  console.SetColour(11);
  console.PrintText("Opening Twdata.Dat for input/output...", true);
  console.SetColour(3);

  RejectedSectors rejected;
  SectorRecord record;
  int sector = 0;
  int32_t position = 0;
  for (;;) {
    sector = DrawSectorNumber(random);
    position = RecordPosition(sector);
    if (!file.OpenSectorFile()) {
      console.SetColour(12);
      console.PrintText(kNoFileText, true);
      return PlacementResult::kNoFile;
    }
    file.ReadSectorRecord(position, record);
    if (Qualifies(record) && file.ClaimSectorRecord(position, record)) break;
    file.CloseSectorFile();
    if (rejected.AddAndCheckAll(sector)) {
      // A file this run created in the wrong folder goes again.
      const bool created_here = file.RemoveIfCreatedAndEmpty();
      console.SetColour(12);
      console.PrintText(
          created_here ? kNoFileText
                       : "No sector with a port and no fighters was found.",
          true);
      return created_here ? PlacementResult::kNoFile
                          : PlacementResult::kNoSectorFound;
    }
  }
  report.sector = sector;
  report.port = record.PortNumber();
  report.fighters_before = record.FighterCount();
  report.owner_before = record.FighterOwner();
  report.mode_before = record.FighterMode();

  console.SetColour(3);
  console.PrintText("Sector " + SingleToText(static_cast<float>(sector)) +
                        " Targetted for Port Toll Fighters",
                    true);

  SeedRandom(random, TimeOfDay(clock));
  const double fighter_limit = ParseNumberText(limit_text);
  record.SetField(kFighterCountOffset, DrawFighterCount(random, fighter_limit));
  record.SetField(kFighterModeOffset, 1);
  report.fighters = record.FighterCount();

  console.SetColour(11);
  console.PrintInteger(record.FighterCount(), false);
  console.PrintText(" Fighters Defending Port ", false);
  console.PrintInteger(record.PortNumber(), true);
  console.SetColour(3);

  record.SetField(kFighterOwnerOffset, OwnerForPort(record.PortNumber()));
  report.owner = record.FighterOwner();
  if (!dry_run) file.WriteSectorRecord(position, record);
  file.CloseSectorFile();

  console.SetColour(10);
  console.PrintText("", true);
  console.PrintText(dry_run ? "Nothing was written (dry run)." : "Done! ",
                    true);
  return dry_run ? PlacementResult::kDryRun : PlacementResult::kDone;
}

}  // namespace ramparo
