// A list of sectors as the screen shows it: compact ranges ("1-3, 7,
// 12-40"), in lines that fit a width.
#ifndef RAMPARO_TOOL_REPORT_SECTOR_RANGES_H_
#define RAMPARO_TOOL_REPORT_SECTOR_RANGES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ramparo {

/// The ascending `sectors` as items: a run of two or more that follow one
/// another is "first-last", any other sector stands alone.
std::vector<std::string> RangeItems(const std::vector<int>& sectors);

/// The items of `sectors` joined by ", " in lines of at most `width`
/// characters, each with `indent` in front, broken after a comma; one line
/// "none" for no sectors.
std::vector<std::string> WrappedRanges(const std::vector<int>& sectors,
                                       std::size_t width,
                                       std::string_view indent);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_REPORT_SECTOR_RANGES_H_
