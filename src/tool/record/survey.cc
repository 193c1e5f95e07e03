/*
 * Reads sector records and sorts them by port, fighters and exclusion, without locking or writing.
 * SurveySectors takes in the whole file at once, closes it and counts from memory; ShowSector does
 * the same for one record. Both do their steps inside RecordFailure, which ties a failure to the
 * outcome they return. PortlessFileOf describes a file in which no port was seen, from what the
 * first open noted.
 */
#include "tool/record/survey.h"

#include <utility>
#include <vector>

namespace ramparo {

Outcome SurveySectors(SectorFile& file, const SectorSet* excluded,
                      bool list) {
  Outcome outcome;
  Progress progress;
  RecordFailure(outcome, progress, [&] {
    file.OpenSectorFile();
    SurveyCounts& counts = progress.survey.emplace();
    std::vector<SectorRecord> records;
    file.ReadAllSectorRecords(records);
    file.CloseSectorFile();
    std::optional<SurveyLists> lists;
    if (list) lists.emplace();
    // A count that is present but 0 says a set was given and kept out nothing that qualifies;
    // without a set the count stays absent, and the report leaves its line out.
    if (excluded != nullptr) counts.excluded = 0;
    bool port_seen = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const SectorRecord& record = records[i];
      const int sector = static_cast<int>(i) + 1;
      if (record.PortNumber() == 0) continue;
      // Noted before the exclusion test, so a file whose only ports lie in excluded sectors is not
      // called portless.
      port_seen = true;
      if (excluded != nullptr && excluded->Contains(sector)) {
        if (Qualifies(record)) ++*counts.excluded;
        continue;
      }
      ++counts.ports;
      // A sector whose fighters are not tied to its port counts under ports alone. With port 500,
      // mode 1 and owner 1651 (500 + 1151) it counts as tied.
      if (record.FighterCount() == 0) {
        ++counts.qualifying;
        if (lists) lists->qualifying.push_back(sector);
      } else if (TiedToOwnPort(record)) {
        ++counts.tied_to_port;
        if (lists) lists->tied.push_back(sector);
      }
    }
    Surveyed surveyed{counts, std::nullopt, std::move(lists)};
    // Every record was read, those --exclude keeps out included.
    if (!port_seen) surveyed.portless = PortlessFileOf(file, false);
    outcome.kind = std::move(surveyed);
  });
  return outcome;
}

Outcome ShowSector(SectorFile& file, int sector, const SectorSet* excluded) {
  Outcome outcome;
  Progress progress;
  RecordFailure(outcome, progress, [&] {
    SectorRecord record;
    file.OpenSectorFile();
    file.ReadSectorRecord(RecordPosition(sector), record);
    file.CloseSectorFile();
    SectorShown shown{{sector, record.PortNumber(), FighterFields::Of(record)}};
    // The first reason that holds wins: an excluded sector without a port is shown as having no
    // port.
    if (record.PortNumber() == 0)
      shown.bar = SectorBar::kNoPort;
    else if (record.FighterCount() != 0)
      shown.bar = SectorBar::kHasFighters;
    else if (excluded != nullptr && excluded->Contains(sector))
      shown.bar = SectorBar::kExcluded;
    outcome.kind = shown;
  });
  return outcome;
}

PortlessFile PortlessFileOf(const SectorFile& file, bool excluded) {
  // Sector 1's record starts at offset 19152 and takes 126 bytes, so a file below 19278 bytes is
  // too short to hold it.
  const int64_t size = file.size_at_first_open();
  return {file.name(), size,
          size < static_cast<int64_t>(RecordOffset(1) + kRecordSize),
          excluded};
}

}  // namespace ramparo
