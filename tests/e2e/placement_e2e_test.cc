// The whole job with the clock frozen: which sector is found, how many
// fighters it gets, what is printed, and which bytes of twdata.dat change.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/pty_screen.h"
#include "e2e/expected_output.h"
#include "e2e/run_process.h"
#include "universe.h"

namespace ramparo::e2e {
namespace {

using ::testing::MatchesRegex;



struct WholeRunCase {
  const char* name;
  const char* timestamp;
  std::function<universe::Bytes()> make_universe;
  int sector;
  int16_t count;
  int16_t port;
  int16_t owner;
};

/// Names the case in test listings instead of dumping its bytes.
void PrintTo(const WholeRunCase& c, std::ostream* out) { *out << c.name; }

/// Midnight seeds the state to 0: the draws give 764, 358, 106. Only 106
/// qualifies, so the search makes three passes.
universe::Bytes MidnightUniverse(int16_t port) {
  universe::Bytes data = universe::MakeBareUniverse(106);
  universe::SetSector(data, 764, 500, 17);  // defended
  // 358 stays without a port.
  universe::SetSector(data, 106, port, 0);
  return data;
}

/// Noon: the first draw is 551; the other ports of the sample are not
/// looked at.
universe::Bytes NoonUniverse() {
  universe::Bytes data = universe::MakeSampleUniverse(551);
  universe::SetSector(data, 551, 32000, 0);
  return data;
}

// The count comes from the second seeding: at midnight the state keeps the
// low byte 0x55 of 1792853 and steps to 14365124, so /F250 gives 214; at
// noon it is 0x58E5C3, stepping to 7846266, which gives 116.
const WholeRunCase kWholeRunCases[] = {
    {"MidnightOwnerWrapsNegative", kMidnight,
     [] { return MidnightUniverse(31617); }, 106, kMidnightCount, 31617,
     -32768},
    {"MidnightPortOne", kMidnight, [] { return MidnightUniverse(1); }, 106,
     kMidnightCount, 1, 1152},
    {"NoonFirstDraw", kNoon, NoonUniverse, 551, kNoonCount, 32000, -32385},
};

class WholeRunE2eTest : public E2eTest,
                        public ::testing::WithParamInterface<WholeRunCase> {
 protected:
  std::string DataPath() const { return (scratch_.path() / "twdata.dat").string(); }

  universe::Bytes Expected(const universe::Bytes& before) const {
    const WholeRunCase& c = GetParam();
    universe::Bytes expected = before;
    universe::SetField(expected, c.sector, kFighterCountOffset, c.count);
    universe::SetField(expected, c.sector, kFighterOwnerOffset, c.owner);
    universe::SetField(expected, c.sector, kFighterModeOffset, 1);
    return expected;
  }
};

TEST_P(WholeRunE2eTest, RedirectedOutputAndRecordAreExact) {
  const WholeRunCase& c = GetParam();
  const Command command = RamparoAtFrozenTime({"/F250"}, c.timestamp);
  const universe::Bytes before = c.make_universe();
  ASSERT_TRUE(universe::WriteFile(DataPath(), before));

  ScratchDirectory output_dir;
  const ProcessResult result = RunRedirected(command, output_dir.path());
  const std::string& output = result.stdout_bytes;

  EXPECT_EQ(result.status, ExitStatus::Exited(0));
  EXPECT_EQ(result.stderr_bytes, "");
  const std::string notice = NoticeLine(output);
  EXPECT_THAT(notice, MatchesRegex("[^|]*[^ |] \\| [^ |][^|]*"));
  const std::string expected_output =
      std::string(kTitle) + "\r\n" + notice + "\r\n" + kDonation + "\r\n" +
      "\r\n" + kOpening + "\r\n" + SectorLine(c.sector) + "\r\n" +
      FighterLine(c.count, c.port) + "\r\n" + "\r\n" + "Done! \r\n";
  EXPECT_EQ(output, expected_output);

  EXPECT_EQ(Differences(universe::ReadFile(DataPath()), Expected(before)), "");
  EXPECT_EQ(scratch_.Entries(), std::vector<std::string>{"twdata.dat"});
}

INSTANTIATE_TEST_SUITE_P(
    FrozenClock, WholeRunE2eTest, ::testing::ValuesIn(kWholeRunCases),
    [](const ::testing::TestParamInfo<WholeRunCase>& param_info) {
      return std::string(param_info.param.name);
    });

/// Every cell of `row` from `first` to `last`: PC colour `fg` on black,
/// not blinking.
::testing::AssertionResult RowHasColour(const Screen& screen, int row,
                                        int first, int last, int fg) {
  for (int column = first; column <= last; ++column) {
    const ScreenCell cell = screen.Cell(row, column);
    if (cell.foreground.pc() != fg || cell.background.pc() != 0 || cell.blink)
      return ::testing::AssertionFailure()
             << "row " << row << " column " << column << ": foreground "
             << cell.foreground.Describe() << ", background "
             << cell.background.Describe() << ", blink " << cell.blink
             << "; wanted pc " << fg << " on pc 0";
  }
  return ::testing::AssertionSuccess();
}

class PlacementE2eTest : public E2eTest {};

TEST_F(PlacementE2eTest, WholeRunOnTheTerminalInItsColours) {
  const Command command = RamparoAtFrozenTime({"/F250"});
  const universe::Bytes before = MidnightUniverse(31617);
  ASSERT_TRUE(universe::WriteFile((scratch_.path() / "twdata.dat").string(),
                                  before));
  PtyOptions options;
  options.command = command;
  options.prompt_after = "PROMPT$";
  const PtyResult result = RunInPty(options);
  EXPECT_EQ(result.status, ExitStatus::Exited(0));

  const Screen& screen = result.screen;
  SCOPED_TRACE(screen.Dump());
  struct Row {
    int row;
    std::string text;
    int colour;
  };
  const std::vector<Row> rows = {
      {5, kOpening, 11},
      {6, SectorLine(106), 3},
      {7, FighterLine(214, 31617), 11},
      {8, "", 10},
      {9, "Done! ", 10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("row " + std::to_string(r.row));
    // Trailing blanks are the tool's own, so the row is compared whole.
    const std::string whole = screen.RowText(r.row, false);
    EXPECT_EQ(whole.substr(0, r.text.size()), r.text);
    EXPECT_EQ(whole.find_first_not_of(' ', r.text.size()), std::string::npos);
    EXPECT_TRUE(RowHasColour(screen, r.row, 1, static_cast<int>(r.text.size()),
                             r.colour));
  }
  // The shell's prompt stands right after the last line, in its own colours.
  EXPECT_EQ(screen.RowText(10), "PROMPT$");
  for (int column = 1; column <= 7; ++column) {
    const ScreenCell cell = screen.Cell(10, column);
    EXPECT_TRUE(cell.foreground.is_default()) << cell.foreground.Describe();
    EXPECT_TRUE(cell.background.is_default()) << cell.background.Describe();
    EXPECT_FALSE(cell.blink);
  }
  EXPECT_EQ(screen.cursor_row(), 10);
  EXPECT_EQ(screen.cursor_column(), 8);
  for (int row = 11; row <= screen.rows(); ++row)
    EXPECT_EQ(screen.RowText(row), "") << "row " << row;

  universe::Bytes expected = before;
  universe::SetField(expected, 106, kFighterCountOffset, 214);
  universe::SetField(expected, 106, kFighterOwnerOffset, -32768);
  universe::SetField(expected, 106, kFighterModeOffset, 1);
  EXPECT_EQ(Differences(universe::ReadFile(
                            (scratch_.path() / "twdata.dat").string()),
                        expected),
            "");
}

}  // namespace
}  // namespace ramparo::e2e
