#include "tool/placement.h"

#include <bitset>
#include <string>

#include "runtime/number_reader.h"
#include "runtime/number_text.h"

namespace ramparo {

namespace {

bool Qualifies(const SectorRecord& record) {
  return record.FighterCount() == 0 && record.PortNumber() != 0;
}

/// The offset that ties a sector's fighters to its port.
constexpr int kOwnerBase = 1151;

}  // namespace

PlacementResult PlacePortFighters(std::string_view limit_text,
                                  Console& console, SectorFile& file,
                                  Clock& clock, RandomState& random) {
  SeedRandom(random, TimeOfDay(clock));
  console.SetColour(11);
  console.PrintText("Opening Twdata.Dat for input/output...", true);
  console.SetColour(3);

  // The search gives up once every sector has been drawn and rejected, so a
  // file with no candidate ends instead of running for ever.
  std::bitset<kSectorCount + 1> rejected;
  int rejected_count = 0;
  SectorRecord record;
  int sector = 0;
  int32_t position = 0;
  for (;;) {
    sector = DrawSectorNumber(random);
    position = RecordPosition(sector);
    file.OpenSectorFile();
    file.ReadSectorRecord(position, record);
    if (Qualifies(record)) {
      // Another run or the game may have claimed it since: look again
      // under the lock, which holds until the file is closed.
      file.LockSectorRecord(position);
      file.ReadSectorRecord(position, record);
      if (Qualifies(record)) break;
    }
    file.CloseSectorFile();
    if (!rejected[static_cast<std::size_t>(sector)]) {
      rejected.set(static_cast<std::size_t>(sector));
      ++rejected_count;
    }
    if (rejected_count == kSectorCount) {
      console.SetColour(12);
      console.PrintText("No sector with a port and no fighters was found.",
                        true);
      return PlacementResult::kNoSectorFound;
    }
  }
  const SectorRecord as_read = record;

  console.SetColour(3);
  console.PrintText("Sector " + SingleToText(static_cast<float>(sector)) +
                        " Targetted for Port Toll Fighters",
                    true);

  SeedRandom(random, TimeOfDay(clock));
  const double fighter_limit = ParseNumberText(limit_text);
  record.SetField(kFighterCountOffset, DrawFighterCount(random, fighter_limit));
  record.SetField(kFighterModeOffset, 1);

  console.SetColour(11);
  console.PrintInteger(record.FighterCount(), false);
  console.PrintText(" Fighters Defending Port ", false);
  console.PrintInteger(record.PortNumber(), true);
  console.SetColour(3);

  // 16-bit sum: a port from 31617 up gives a negative owner.
  record.SetField(kFighterOwnerOffset,
                  static_cast<int16_t>(static_cast<uint16_t>(
                      static_cast<uint16_t>(record.PortNumber()) + kOwnerBase)));
  file.WriteSectorRecord(position, record, as_read);
  file.CloseSectorFile();

  console.SetColour(10);
  console.PrintText("", true);
  console.PrintText("Done! ", true);
  return PlacementResult::kDone;
}

}  // namespace ramparo
