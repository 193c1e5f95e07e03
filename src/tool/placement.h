// The tool's job: port fighters for one random sector.
#ifndef RAMPARO_TOOL_PLACEMENT_H_
#define RAMPARO_TOOL_PLACEMENT_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "runtime/console.h"
#include "tool/random_choices.h"
#include "tool/sector_file.h"

namespace ramparo {

enum class PlacementResult {
  kDone,
  /// The same search and draws, nothing written.
  kDryRun,
  /// Every sector was drawn and none qualifies.
  kNoSectorFound,
  /// There is no twdata.dat here (one this run created is removed again).
  kNoFile,
};

/// What the run found and drew, filled in as it goes, so that a failure
/// half-way still tells what was known.
struct PlacementReport {
  std::optional<int> sector;
  int16_t port = 0;
  /// The three fields as the claim read them.
  int16_t fighters_before = 0;
  int16_t owner_before = 0;
  int16_t mode_before = 0;
  std::optional<int16_t> fighters;
  std::optional<int16_t> owner;
};

/// Searches, draws, writes back (unless `dry_run`) and reports. Failures
/// travel as RunTimeError; the file is closed by `file`'s owner on the
/// way out.
PlacementResult PlacePortFighters(std::string_view limit_text, Console& console,
                                  SectorFile& file, Clock& clock,
                                  RandomState& random, bool dry_run,
                                  PlacementReport& report);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_PLACEMENT_H_
