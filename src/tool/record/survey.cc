#include "tool/record/survey.h"

#include <utility>
#include <vector>

namespace ramparo {

Outcome SurveySectors(SectorFile& file, const SectorSet* excluded) {
  Outcome outcome;
  Progress progress;
  RecordFailure(outcome, progress, [&] {
    file.OpenSectorFile();
    SurveyCounts& counts = progress.survey.emplace();
    std::vector<SectorRecord> records;
    file.ReadAllSectorRecords(records);
    file.CloseSectorFile();
    if (excluded != nullptr) counts.excluded = 0;
    bool port_seen = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const SectorRecord& record = records[i];
      if (record.PortNumber() == 0) continue;
      port_seen = true;
      if (excluded != nullptr &&
          excluded->Contains(static_cast<int>(i) + 1)) {
        if (Qualifies(record)) ++*counts.excluded;
        continue;
      }
      ++counts.ports;
      if (record.FighterCount() == 0)
        ++counts.qualifying;
      else if (TiedToOwnPort(record))
        ++counts.tied_to_port;
    }
    Surveyed surveyed{counts, std::nullopt};
    // Every record was read, those --exclude keeps out included.
    if (!port_seen) surveyed.portless = PortlessFileOf(file, false);
    outcome.kind = std::move(surveyed);
  });
  return outcome;
}

PortlessFile PortlessFileOf(const SectorFile& file, bool excluded) {
  const int64_t size = file.size_at_first_open();
  return {file.name(), size,
          size < static_cast<int64_t>(RecordOffset(1) + kRecordSize),
          excluded};
}

}  // namespace ramparo
