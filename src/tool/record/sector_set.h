// A set of sector numbers, as --exclude names them: "1-10,42,990-1000".
#ifndef RAMPARO_TOOL_RECORD_SECTOR_SET_H_
#define RAMPARO_TOOL_RECORD_SECTOR_SET_H_

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

#include "tool/record/sector_record.h"

namespace ramparo {

class SectorSet {
 public:
  /// Whether `sector` (1 to 1000) is in the set. Inline: the search asks
  /// once for every candidate.
  bool Contains(int sector) const {
    return members_.test(static_cast<std::size_t>(sector));
  }
  void Add(int sector) { members_.set(static_cast<std::size_t>(sector)); }
  /// Adds every sector of `other`.
  void AddAll(const SectorSet& other) { members_ |= other.members_; }
  /// How many sectors the set holds.
  int Count() const { return static_cast<int>(members_.count()); }

  bool operator==(const SectorSet&) const = default;

 private:
  /// Bit n for sector n; bit 0 stays clear.
  std::bitset<kSectorCount + 1> members_;
};

/// Reads `list` into `set`: sector numbers and ranges from 1 to 1000,
/// joined by commas. What in the list is wrong, or nothing.
std::optional<std::string> ParseSectorList(std::string_view list,
                                           SectorSet* set);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_RECORD_SECTOR_SET_H_
