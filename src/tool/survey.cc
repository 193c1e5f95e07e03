#include "tool/survey.h"

#include <vector>

namespace ramparo {

std::optional<SurveyCounts> SurveySectors(SectorFile& file) {
  if (!file.OpenSectorFile()) return std::nullopt;
  std::vector<SectorRecord> records;
  file.ReadAllSectorRecords(records);
  file.CloseSectorFile();
  SurveyCounts counts;
  for (const SectorRecord& record : records) {
    if (record.PortNumber() == 0) continue;
    ++counts.ports;
    if (record.FighterCount() == 0)
      ++counts.qualifying;
    else if (TiedToOwnPort(record))
      ++counts.tied_to_port;
  }
  return counts;
}

}  // namespace ramparo
