/*
 * Turns an ascending sector list into text: neighbours merge into range items first, which are
 * then packed greedily into indented lines.
 */
#include "tool/report/sector_ranges.h"

namespace ramparo {

std::vector<std::string> RangeItems(const std::vector<int>& sectors) {
  std::vector<std::string> items;
  for (std::size_t first = 0; first < sectors.size();) {
    std::size_t last = first;
    // Only a step of exactly one extends the run, so 1, 2, 3, 7 gives "1-3" and "7", while a
    // repeated sector starts an item of its own.
    while (last + 1 < sectors.size() && sectors[last + 1] == sectors[last] + 1)
      ++last;
    std::string item = std::to_string(sectors[first]);
    if (last > first) item += "-" + std::to_string(sectors[last]);
    items.push_back(std::move(item));
    first = last + 1;
  }
  return items;
}

std::vector<std::string> WrappedRanges(const std::vector<int>& sectors,
                                       std::size_t width,
                                       std::string_view indent) {
  const std::vector<std::string> items = RangeItems(sectors);
  if (items.empty()) return {std::string(indent) + "none"};
  std::vector<std::string> lines;
  std::string line(indent);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const bool last = i + 1 == items.size();
    // The comma belongs to the piece, so the width check counts it too.
    const std::string piece = items[i] + (last ? "" : ",");
    // A blank goes between items on a line; a line holds one item at least.
    if (line.size() > indent.size() && line.size() + 1 + piece.size() > width) {
      lines.push_back(std::move(line));
      line = std::string(indent);
    }
    if (line.size() > indent.size()) line += ' ';
    line += piece;
  }
  // Never just the indent: a line break is always followed by an item.
  lines.push_back(std::move(line));
  return lines;
}

}  // namespace ramparo
