#include "tool/record/survey.h"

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
    for (std::size_t i = 0; i < records.size(); ++i) {
      const SectorRecord& record = records[i];
      if (record.PortNumber() == 0) continue;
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
    outcome.kind = Surveyed{counts};
  });
  return outcome;
}

}  // namespace ramparo
