/*
 * Reads all sector records into memory, closes the file, then tallies those with a port into the
 * returned outcome.
 */
#include "tool/survey.h"

#include <vector>

namespace ramparo {

Outcome SurveySectors(SectorFile& file) {
  Outcome outcome;
  RecordFailure(outcome, [&] {
    file.OpenSectorFile();
    outcome.result = Result::kSurvey;
    SurveyCounts& counts = outcome.survey.emplace();
    std::vector<SectorRecord> records;
    file.ReadAllSectorRecords(records);
    file.CloseSectorFile();
    for (const SectorRecord& record : records) {
      if (record.PortNumber() == 0) continue;
      ++counts.ports;
      // A port whose fighters are not tied to it adds to neither count, so the two can sum to less
      // than ports.
      if (record.FighterCount() == 0)
        ++counts.qualifying;
      else if (TiedToOwnPort(record))
        ++counts.tied_to_port;
    }
  });
  return outcome;
}

}  // namespace ramparo
