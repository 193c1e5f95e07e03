// Where and what a run places when the command line chooses: sectors kept
// out of the draws and the survey, a named sector, a given count, and a
// dry run's plan applied.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/expected_output.h"
#include "e2e/json_value.h"
#include "e2e/run_process.h"
#include "universe.h"

namespace ramparo::e2e {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

/// Ports without fighters in sectors 1 to 10 and in 500; fighters in 600;
/// no other port.
universe::Bytes GuardedUniverse() {
  universe::Bytes data = universe::MakeBareUniverse(26);
  for (int sector = 1; sector <= 10; ++sector)
    universe::SetSector(data, sector, static_cast<int16_t>(sector), 0);
  universe::SetSector(data, 500, 77, 0);
  universe::SetSector(data, 600, 88, 5);
  return data;
}

class ChoicesE2eTest : public E2eTest {
 protected:
  std::filesystem::path DataPath() const {
    return scratch_.path() / "twdata.dat";
  }
  void Write(const universe::Bytes& data) {
    ASSERT_TRUE(universe::WriteFile(DataPath().string(), data));
  }
  universe::Bytes Data() const {
    return universe::ReadFile(DataPath().string());
  }
  ProcessResult Run(std::vector<std::string> arguments) {
    ScratchDirectory output;
    return RunRedirected(Ramparo(std::move(arguments)), output.path());
  }
  /// The one JSON object of a run with --json.
  JsonValue RunJson(std::vector<std::string> arguments, int status) {
    const ProcessResult result = Run(std::move(arguments));
    EXPECT_EQ(result.status, ExitStatus::Exited(status)) << result.stderr_bytes;
    const std::optional<JsonValue> json = ParseJson(result.stdout_bytes);
    EXPECT_TRUE(json) << result.stdout_bytes;
    return json.value_or(JsonValue());
  }
};

TEST_F(ChoicesE2eTest, ExcludedSectorsAreNeverPicked) {
  universe::Bytes data = GuardedUniverse();
  universe::SetSector(data, 500, 0, 0);
  Write(data);
  // Only 1 to 10 qualify: kept out, the run finds nothing and ends with 1.
  const ProcessResult kept_out = Run({"--exclude=1-10,600", "/F250"});
  EXPECT_EQ(kept_out.status, ExitStatus::Exited(1));
  EXPECT_THAT(kept_out.stdout_bytes,
              EndsWith(std::string(kNoSector) + "\r\n"));
  EXPECT_EQ(Differences(Data(), data), "");
  // Without the list, one of them is picked.
  const JsonValue placed = RunJson({"--json", "/F250"}, 0);
  EXPECT_GE(placed["sector"].number, 1);
  EXPECT_LE(placed["sector"].number, 10);
}

TEST_F(ChoicesE2eTest, TheSurveyCountsOnlyWhatTheListLeavesIn) {
  Write(GuardedUniverse());
  const ProcessResult text = Run({"--survey", "--exclude=1-10"});
  EXPECT_EQ(text.status, ExitStatus::Exited(0));
  EXPECT_EQ(text.stdout_bytes,
            "Sectors with a port: 2\r\n"
            "Of those, with no fighters (a run can pick them): 1\r\n"
            "Sectors with fighters tied to their own port: 0\r\n"
            "Left out by --exclude, with a port and no fighters: 10\r\n");
  const JsonValue json = RunJson({"--survey", "--json", "--exclude=3,500-600"}, 0);
  EXPECT_EQ(json["ports"].number, 9);
  EXPECT_EQ(json["qualifying"].number, 9);
  EXPECT_EQ(json["excluded"].number, 2);
  // Without the list the survey stays as it is: no line, no key.
  EXPECT_FALSE(RunJson({"--survey", "--json"}, 0).Has("excluded"));
  // Leaving out every qualifying sector leaves none to pick: 1.
  EXPECT_EQ(RunJson({"--survey", "--json", "--exclude=1-10,500"}, 1)["excluded"]
                .number,
            11);
}

TEST_F(ChoicesE2eTest, ANamedSectorIsPlacedOnlyWhenItQualifies) {
  const universe::Bytes before = GuardedUniverse();
  Write(before);
  struct Case {
    const char* sector;
    const char* line;
  };
  for (const Case& c : {Case{"--sector=600", "Sector 600 already has fighters (5)"},
                        Case{"--sector=11", "Sector 11 has no port"}}) {
    const ProcessResult shown = Run({c.sector, "/F250"});
    EXPECT_EQ(shown.status, ExitStatus::Exited(1)) << c.sector;
    EXPECT_THAT(shown.stdout_bytes,
                EndsWith(std::string(c.line) + "; nothing was written.\r\n"));
    const JsonValue json = RunJson({c.sector, "--json", "/F250"}, 1);
    EXPECT_EQ(json["result"].text, "sector-unqualified");
    EXPECT_EQ(json["message"].text, c.line);
    EXPECT_EQ(Differences(Data(), before), "");
  }
  const ProcessResult placed = Run({"--sector=500", "/F250"});
  EXPECT_EQ(placed.status, ExitStatus::Exited(0)) << placed.stderr_bytes;
  EXPECT_THAT(placed.stdout_bytes, HasSubstr(SectorLine(500) + "\r\n"));
  const int16_t count =
      universe::GetField(Data(), 500, kFighterCountOffset);
  EXPECT_GE(count, 0);
  EXPECT_LT(count, 250);
  EXPECT_THAT(placed.stdout_bytes, HasSubstr(FighterLine(count, 77) + "\r\n"));
  EXPECT_EQ(Differences(Data(), Placed(before, 500, count)), "");
}

TEST_F(ChoicesE2eTest, AGivenCountIsPlacedWithOrWithoutANamedSector) {
  universe::Bytes data = GuardedUniverse();
  for (int sector = 1; sector <= 10; ++sector)
    universe::SetSector(data, sector, 0, 0);
  Write(data);
  // Only 500 qualifies: a drawn sector gets the count, as does a named one.
  const ProcessResult drawn = Run({"--fighters=-104"});
  EXPECT_EQ(drawn.status, ExitStatus::Exited(0)) << drawn.stderr_bytes;
  EXPECT_THAT(drawn.stdout_bytes, HasSubstr(FighterLine(-104, 77) + "\r\n"));
  EXPECT_EQ(Differences(Data(), Placed(data, 500, -104)), "");
  universe::SetSector(data, 7, 70, 0);
  Write(data);
  const JsonValue named = RunJson({"--sector=7", "--fighters=32767", "--json"}, 0);
  EXPECT_EQ(named["sector"].number, 7);
  EXPECT_EQ(named["fighters"].number, 32767);
  // No limit was read, so none is shown.
  EXPECT_FALSE(named.Has("limit"));
  EXPECT_EQ(Differences(Data(), Placed(data, 7, 32767)), "");
}

TEST_F(ChoicesE2eTest, AppliedPlanMakesTheDryRunsChangeAndAnUndoTakesItBack) {
  // Planned at noon, whose first draw, 551, qualifies and gets a count
  // other than 0: a change of 0 fighters would leave the sector
  // qualifying, and applying it twice would place twice.
  universe::Bytes before = universe::MakeSampleUniverse(551);
  universe::SetSector(before, 551, 32000, 0);
  Write(before);
  ScratchDirectory output;
  const ProcessResult planned_run = RunRedirected(
      RamparoAtFrozenTime({"--dry-run", "--json", "/F250"}, kNoon),
      output.path());
  ASSERT_EQ(planned_run.status, ExitStatus::Exited(0))
      << planned_run.stderr_bytes;
  const JsonValue plan =
      ParseJson(planned_run.stdout_bytes).value_or(JsonValue());
  ASSERT_EQ(plan["result"].text, "dry-run");
  ASSERT_EQ(plan["sector"].number, 551);
  ASSERT_EQ(plan["fighters"].number, kNoonCount);
  EXPECT_EQ(Differences(Data(), before), "");
  const std::string sector = std::to_string(plan["sector"].number);
  const std::string fighters = std::to_string(plan["fighters"].number);
  const std::string journal = (scratch_.path() / "changes.log").string();

  const JsonValue applied = RunJson({"--sector=" + sector,
                                     "--fighters=" + fighters, "--json",
                                     "--journal=" + journal},
                                    0);
  EXPECT_EQ(applied["result"].text, "done");
  EXPECT_EQ(applied["sector"].number, plan["sector"].number);
  EXPECT_EQ(applied["fighters"].number, plan["fighters"].number);
  EXPECT_EQ(applied["owner"].number, plan["owner"].number);
  const universe::Bytes planned =
      Placed(before, static_cast<int>(plan["sector"].number),
             static_cast<int16_t>(plan["fighters"].number));
  EXPECT_EQ(Differences(Data(), planned), "");

  // Applied twice, it no longer qualifies: 1, and nothing written.
  const ProcessResult again =
      Run({"--sector=" + sector, "--fighters=" + fighters});
  EXPECT_EQ(again.status, ExitStatus::Exited(1));
  EXPECT_THAT(again.stdout_bytes,
              HasSubstr("Sector " + sector + " already has fighters (" +
                        fighters + "); nothing was written."));
  EXPECT_EQ(Differences(Data(), planned), "");

  // The journal's line names the change without a limit, and the undo
  // takes it back.
  const std::optional<JsonValue> line = ParseJson(ReadText(journal));
  ASSERT_TRUE(line) << ReadText(journal);
  EXPECT_EQ((*line)["sector"].number, plan["sector"].number);
  EXPECT_FALSE(line->Has("limit"));
  const ProcessResult undo = Run({"--undo", "--journal=" + journal});
  EXPECT_EQ(undo.status, ExitStatus::Exited(0)) << undo.stderr_bytes;
  EXPECT_EQ(Differences(Data(), before), "");
}

}  // namespace
}  // namespace ramparo::e2e
