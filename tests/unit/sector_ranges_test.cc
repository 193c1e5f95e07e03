/*
 * Checks how sector numbers become report text: RangeItems folds consecutive numbers into items,
 * and WrappedRanges sets those items in indented, comma-separated lines of a limited width. The
 * first test fixes the items and the empty list, the second where lines break.
 */
#include "tool/report/sector_ranges.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ramparo {
namespace {

using ::testing::ElementsAre;

TEST(SectorRangesTest, RunsOfTwoOrMoreAreRangesAndOthersStandAlone) {
  EXPECT_THAT(RangeItems({1, 2, 3, 7, 12, 13, 40}),
              ElementsAre("1-3", "7", "12-13", "40"));
  EXPECT_THAT(RangeItems({1000}), ElementsAre("1000"));
  EXPECT_THAT(RangeItems({}), ElementsAre());
  EXPECT_THAT(WrappedRanges({1, 2, 3, 7, 12, 13, 14, 40}, 80, "  "),
              ElementsAre("  1-3, 7, 12-14, 40"));
  EXPECT_THAT(WrappedRanges({}, 80, "  "), ElementsAre("  none"));
}

TEST(SectorRangesTest, LinesBreakAfterACommaAndFillTheirWidth) {
  // Every other sector: 500 items, none of them a range.
  std::vector<int> sectors;
  for (int sector = 2; sector <= 1000; sector += 2) sectors.push_back(sector);
  const std::vector<std::string> lines = WrappedRanges(sectors, 80, "  ");
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_LE(lines[i].size(), 80u);
    EXPECT_TRUE(lines[i].starts_with("  ")) << "indented";
    if (i + 1 < lines.size()) {
      EXPECT_TRUE(lines[i].ends_with(",")) << "broken after a comma";
      // The next item would not have fitted.
      const std::string next = lines[i + 1].substr(2, lines[i + 1].find(',') - 2);
      // The two added ones are the space before the item and the comma after it. The first line
      // ends with "40," at 77 columns, and " 42," would make 81.
      EXPECT_GT(lines[i].size() + 1 + next.size() + 1, 80u);
    }
    // Without indents and joined by spaces, the lines must give back the whole list, so no item is
    // lost, repeated or moved.
    joined += (i > 0 ? " " : "") + lines[i].substr(2);
  }
  std::string expected;
  for (const int sector : sectors)
    expected += (expected.empty() ? "" : ", ") + std::to_string(sector);
  EXPECT_EQ(joined, expected);
  // A line of exactly the width is kept whole.
  EXPECT_THAT(WrappedRanges({100, 102, 104}, 15, "  "),
              ElementsAre("  100, 102, 104"));
  // The whole line takes 15 columns, so at 14 the last item moves down.
  EXPECT_THAT(WrappedRanges({100, 102, 104}, 14, "  "),
              ElementsAre("  100, 102,", "  104"));
}

}  // namespace
}  // namespace ramparo
