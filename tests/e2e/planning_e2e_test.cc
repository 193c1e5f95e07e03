// A planning session on the real binary: the survey's lists, one sector's
// record read and nothing else, and a dry run's draws made again with
// --clock, to the byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/expected_output.h"
#include "e2e/json_value.h"
#include "e2e/real_faults.h"
#include "e2e/run_process.h"
#include "tool/journal/journal_format.h"
#include "universe.h"

namespace ramparo::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;

/// Sets all four fields of `sector`'s record, as the game might leave them.
void SetRecord(universe::Bytes& data, int sector, int16_t port,
               FighterFields fields) {
  universe::SetField(data, sector, kPortNumberOffset, port);
  universe::SetField(data, sector, kFighterCountOffset, fields.fighters);
  universe::SetField(data, sector, kFighterOwnerOffset, fields.owner);
  universe::SetField(data, sector, kFighterModeOffset, fields.mode);
}

/// Qualifying: 1 to 3, 7, 12 to 40 and 874; tied to their port: 200 and
/// 201; fighters of another's: 600; a port's owner and mode left behind
/// with no fighters (it qualifies): 874; no port with fighters: 900.
universe::Bytes HandMadeUniverse() {
  universe::Bytes data = universe::MakeBareUniverse(33);
  for (int sector = 1; sector <= 1000; ++sector)
    SetRecord(data, sector, 0, {0, 0, 0});
  for (int sector : {1, 2, 3, 7})
    SetRecord(data, sector, static_cast<int16_t>(sector), {0, 0, 0});
  for (int sector = 12; sector <= 40; ++sector)
    SetRecord(data, sector, static_cast<int16_t>(sector), {0, 0, 0});
  SetRecord(data, 200, 5, {9, OwnerForPort(5), 1});
  SetRecord(data, 201, 31617, {104, OwnerForPort(31617), 1});
  SetRecord(data, 600, 88, {104, 77, 2});
  SetRecord(data, 874, 31, {0, OwnerForPort(31), 1});
  SetRecord(data, 900, 0, {5, 3, 2});
  return data;
}

class PlanningE2eTest : public E2eTest {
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
    return RunRedirected(Ramparo(std::move(arguments)), output_.path());
  }
  /// The one JSON object of a run with --json that ends with `status`.
  JsonValue RunJson(std::vector<std::string> arguments, int status) {
    const ProcessResult result = Run(std::move(arguments));
    EXPECT_EQ(result.status, ExitStatus::Exited(status)) << result.stderr_bytes;
    const std::optional<JsonValue> json = ParseJson(result.stdout_bytes);
    EXPECT_TRUE(json) << result.stdout_bytes;
    return json.value_or(JsonValue());
  }

  ScratchDirectory output_;
};

/// The numbers of a JSON array.
std::vector<int> Numbers(const JsonValue& array) {
  std::vector<int> numbers;
  for (const JsonValue& item : array.items)
    numbers.push_back(static_cast<int>(item.number));
  return numbers;
}

TEST_F(PlanningE2eTest, TheSurveyListsItsSectorsAsRangesAndLeavesOutTheList) {
  const universe::Bytes before = HandMadeUniverse();
  Write(before);
  const ProcessResult listed = Run({"--survey", "--list"});
  EXPECT_EQ(listed.status, ExitStatus::Exited(0)) << listed.stderr_bytes;
  EXPECT_EQ(listed.stdout_bytes,
            "Sectors with a port: 37\r\n"
            "Of those, with no fighters (a run can pick them): 34\r\n"
            "Sectors with fighters tied to their own port: 2\r\n"
            "Sectors a run can pick:\r\n"
            "  1-3, 7, 12-40, 874\r\n"
            "Sectors with fighters tied to their own port:\r\n"
            "  200-201\r\n");
  EXPECT_EQ(listed.stderr_bytes, "");

  const JsonValue json = RunJson({"--survey", "--list", "--json"}, 0);
  std::vector<int> qualifying = {1, 2, 3, 7};
  for (int sector = 12; sector <= 40; ++sector) qualifying.push_back(sector);
  qualifying.push_back(874);
  EXPECT_EQ(Numbers(json["qualifying_sectors"]), qualifying);
  EXPECT_THAT(Numbers(json["tied_sectors"]), ElementsAre(200, 201));
  EXPECT_EQ(json["qualifying"].number, 34);

  // --exclude leaves its sectors out of the lists as out of the counts.
  const ProcessResult excluded =
      Run({"--survey", "--list", "--exclude=2,13-40,201"});
  EXPECT_EQ(excluded.status, ExitStatus::Exited(0));
  EXPECT_THAT(excluded.stdout_bytes,
              EndsWith("Left out by --exclude, with a port and no fighters: "
                       "29\r\n"
                       "Sectors a run can pick:\r\n"
                       "  1, 3, 7, 12, 874\r\n"
                       "Sectors with fighters tied to their own port:\r\n"
                       "  200\r\n"));
  const JsonValue left =
      RunJson({"--survey", "--list", "--json", "--exclude=1-900"}, 1);
  EXPECT_THAT(Numbers(left["qualifying_sectors"]), ElementsAre());
  EXPECT_THAT(Numbers(left["tied_sectors"]), ElementsAre());
  const ProcessResult none = Run({"--survey", "--list", "--exclude=1-900"});
  EXPECT_THAT(none.stdout_bytes,
              EndsWith("Sectors a run can pick:\r\n  none\r\n"
                       "Sectors with fighters tied to their own port:\r\n"
                       "  none\r\n"));
  // Without --list the survey is as it was.
  EXPECT_FALSE(RunJson({"--survey", "--json"}, 0).Has("qualifying_sectors"));
  EXPECT_EQ(Differences(Data(), before), "");
}

TEST_F(PlanningE2eTest, ALongListIsWrappedTo80Columns) {
  // Every other sector from 98 on: the first line holds 98 and fifteen
  // more, and is 80 characters long.
  universe::Bytes data = universe::MakeBareUniverse(34);
  for (int sector = 1; sector <= 1000; ++sector)
    SetRecord(data, sector,
              sector % 2 == 0 && sector >= 98 ? int16_t{9} : int16_t{0},
              {0, 0, 0});
  Write(data);
  const ProcessResult listed = Run({"--survey", "--list"});
  ASSERT_EQ(listed.status, ExitStatus::Exited(0));
  const std::string heading = "Sectors a run can pick:\r\n";
  const std::size_t from = listed.stdout_bytes.find(heading);
  ASSERT_NE(from, std::string::npos) << listed.stdout_bytes;
  std::string text = listed.stdout_bytes.substr(from + heading.size());
  EXPECT_TRUE(text.starts_with(
      "  98, 100, 102, 104, 106, 108, 110, 112, 114, 116, 118, 120, 122, 124, "
      "126, 128,\r\n"))
      << text;
  std::string joined;
  int lines = 0;
  for (std::size_t end; (end = text.find("\r\n")) != std::string::npos &&
                        text.starts_with("  ");
       text.erase(0, end + 2), ++lines) {
    const std::string line = text.substr(0, end);
    EXPECT_LE(line.size(), 80u) << line;
    joined += (joined.empty() ? "" : " ") + line.substr(2);
  }
  std::string expected;
  for (int sector = 98; sector <= 1000; sector += 2) {
    if (!expected.empty()) expected += ", ";
    expected += std::to_string(sector);
  }
  EXPECT_EQ(joined, expected);
  // 452 items: the first line's 16, then 15 a line.
  EXPECT_EQ(lines, 31);
}

/// One sector shown by --survey --sector: what the screen and the JSON say.
struct SectorCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string screen;
  int port, fighters, owner, mode;
  /// "" when it qualifies.
  std::string reason;
};

TEST_F(PlanningE2eTest, OneSectorsRecordIsShownAndWhyItQualifiesOrNot) {
  const universe::Bytes before = HandMadeUniverse();
  Write(before);
  const SectorCase cases[] = {
      {"qualifies", {"--sector=874"},
       "Sector 874\r\nPortNumber: 31\r\nFighterCount: 0\r\nFighterOwner: "
       "1182\r\nFighterMode: 1\r\nQualifies: yes, a run can pick it\r\n",
       31, 0, 1182, 1, ""},
      {"no port", {"--sector=900"},
       "Sector 900\r\nPortNumber: 0\r\nFighterCount: 5\r\nFighterOwner: "
       "3\r\nFighterMode: 2\r\nQualifies: no, no port\r\n",
       0, 5, 3, 2, "no port"},
      {"has fighters", {"--sector=600"},
       "Sector 600\r\nPortNumber: 88\r\nFighterCount: 104\r\nFighterOwner: "
       "77\r\nFighterMode: 2\r\nQualifies: no, already has fighters (104)\r\n",
       88, 104, 77, 2, "already has fighters (104)"},
      {"excluded", {"--sector=7", "--exclude=7"},
       "Sector 7\r\nPortNumber: 7\r\nFighterCount: 0\r\nFighterOwner: "
       "0\r\nFighterMode: 0\r\nQualifies: no, kept out by --exclude\r\n",
       7, 0, 0, 0, "kept out by --exclude"},
      // The record's own reason comes first.
      {"excluded and defended", {"--exclude=600", "--sector=600"},
       "Sector 600\r\nPortNumber: 88\r\nFighterCount: 104\r\nFighterOwner: "
       "77\r\nFighterMode: 2\r\nQualifies: no, already has fighters (104)\r\n",
       88, 104, 77, 2, "already has fighters (104)"},
  };
  for (const SectorCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"--survey"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult shown = Run(arguments);
    // A look that succeeded ends with 0, whatever it found.
    EXPECT_EQ(shown.status, ExitStatus::Exited(0)) << shown.stderr_bytes;
    EXPECT_EQ(shown.stdout_bytes, c.screen);
    EXPECT_EQ(shown.stderr_bytes, "");
    arguments.push_back("--json");
    const JsonValue json = RunJson(arguments, 0);
    EXPECT_EQ(json["result"].text, "sector");
    EXPECT_EQ(json["port"].number, c.port);
    EXPECT_EQ(json["fighters"].number, c.fighters);
    EXPECT_EQ(json["owner"].number, c.owner);
    EXPECT_EQ(json["mode"].number, c.mode);
    EXPECT_EQ(json["qualifies"].boolean, c.reason.empty());
    EXPECT_EQ(json.Has("reason"), !c.reason.empty());
    EXPECT_EQ(json["reason"].text, c.reason);
    EXPECT_FALSE(json.Has("clock"));
    EXPECT_EQ(Differences(Data(), before), "");
  }
}

TEST_F(PlanningE2eTest, ALookAtOneSectorTakesNoLockAndWritesNothing) {
  const universe::Bytes before = HandMadeUniverse();
  Write(before);
  // Another program holds the record: a run that would write gives up at
  // once, and the look reads it all the same.
  const RecordLock held(DataPath(), 874);
  ASSERT_TRUE(held.held());
  const ProcessResult run = Run({"--sector=874", "--fighters=1", "--wait=0"});
  EXPECT_EQ(run.status, ExitStatus::Exited(70)) << run.stdout_bytes;
  const JsonValue json =
      RunJson({"--survey", "--sector=874", "--wait=0", "--json"}, 0);
  EXPECT_TRUE(json["qualifies"].boolean);
  EXPECT_EQ(Differences(Data(), before), "");
  EXPECT_EQ(scratch_.Entries(), std::vector<std::string>{"twdata.dat"});
}

/// The --clock value that a dry run's line on standard error names.
std::string PlanClock(const std::string& stderr_text) {
  const std::string mark = "apply this plan with --clock=";
  const std::size_t at = stderr_text.find(mark);
  if (at == std::string::npos) return "";
  const std::size_t from = at + mark.size();
  return stderr_text.substr(from, stderr_text.find('\n', from) - from);
}

TEST_F(PlanningE2eTest, ADryRunsPlanIsAppliedWithItsClockToTheByte) {
  // Many sectors qualify, so the real clock picks any of them.
  const universe::Bytes before = universe::MakeSampleUniverse(71);
  Write(before);
  const ProcessResult dry = Run({"--dry-run", "--json", "/F250"});
  ASSERT_EQ(dry.status, ExitStatus::Exited(0)) << dry.stderr_bytes;
  const JsonValue plan = ParseJson(dry.stdout_bytes).value_or(JsonValue());
  ASSERT_EQ(plan["result"].text, "dry-run");
  const std::string clock = PlanClock(dry.stderr_bytes);
  // The line and the JSON name the same times.
  std::string from_json = plan["clock"].text;
  if (plan.Has("count_clock")) from_json += "," + plan["count_clock"].text;
  ASSERT_EQ(clock, from_json) << dry.stderr_bytes;
  EXPECT_THAT(dry.stderr_bytes,
              HasSubstr("ramparo: drawn at " + plan["clock"].text));
  EXPECT_EQ(Differences(Data(), before), "");

  const std::string journal = (scratch_.path() / "changes.log").string();
  const JsonValue applied = RunJson(
      {"--clock=" + clock, "--json", "--journal=" + journal, "/F250"}, 0);
  EXPECT_EQ(applied["result"].text, "done");
  EXPECT_EQ(applied["sector"].number, plan["sector"].number);
  EXPECT_EQ(applied["fighters"].number, plan["fighters"].number);
  EXPECT_EQ(applied["clock"].text, plan["clock"].text);
  EXPECT_EQ(applied.Has("count_clock"), plan.Has("count_clock"));
  EXPECT_EQ(Differences(Data(),
                        Placed(before, static_cast<int>(plan["sector"].number),
                               static_cast<int16_t>(plan["fighters"].number))),
            "");
  // The journal's line names the times too, and the undo reads it.
  const std::optional<JsonValue> line = ParseJson(ReadText(journal));
  ASSERT_TRUE(line) << ReadText(journal);
  EXPECT_EQ((*line)["clock"].text, plan["clock"].text);
  const ProcessResult undo = Run({"--undo", "--journal=" + journal});
  EXPECT_EQ(undo.status, ExitStatus::Exited(0)) << undo.stderr_bytes;
  EXPECT_EQ(Differences(Data(), before), "");
}

TEST_F(PlanningE2eTest, AClockedRunDrawsAsARunAtThatInstant) {
  // At noon the first draw is 551; it qualifies.
  universe::Bytes before = universe::MakeSampleUniverse(551);
  universe::SetSector(before, 551, 32000, 0);
  Write(before);
  const ProcessResult at_noon = RunRedirected(
      RamparoAtFrozenTime({"--dry-run", "/F250"}, kNoon), output_.path());
  const ProcessResult clocked =
      Run({"--dry-run", "--clock=12:00:00.00", "/F250"});
  ASSERT_EQ(at_noon.status, ExitStatus::Exited(0));
  EXPECT_EQ(clocked.status, ExitStatus::Exited(0));
  EXPECT_EQ(clocked.stdout_bytes, at_noon.stdout_bytes);
  EXPECT_THAT(clocked.stdout_bytes,
              HasSubstr(FighterLine(kNoonCount, 32000) + "\r\n"));
  EXPECT_EQ(clocked.stderr_bytes,
            "ramparo: drawn at 12:00:00.00: apply this plan with "
            "--clock=12:00:00.00\n");

  // Two times: the second seeds the count alone. The dry run and the run
  // with the same times place the same count in the same sector.
  const std::string times = "--clock=12:00:00.00,13:45:27.68";
  const JsonValue dry = RunJson({"--dry-run", "--json", times, "/F250"}, 0);
  EXPECT_EQ(dry["sector"].number, 551);
  EXPECT_EQ(dry["clock"].text, "12:00:00.00");
  EXPECT_EQ(dry["count_clock"].text, "13:45:27.68");
  const ProcessResult told = Run({"--dry-run", times, "/F250"});
  EXPECT_EQ(told.stderr_bytes,
            "ramparo: drawn at 12:00:00.00 and 13:45:27.68: apply this plan "
            "with --clock=12:00:00.00,13:45:27.68\n");
  EXPECT_EQ(Differences(Data(), before), "");
  const JsonValue done = RunJson({"--json", times, "/F250"}, 0);
  EXPECT_EQ(done["sector"].number, 551);
  EXPECT_EQ(done["fighters"].number, dry["fighters"].number);
  EXPECT_NE(done["fighters"].number, kNoonCount);
  EXPECT_EQ(Differences(Data(), Placed(before, 551,
                                       static_cast<int16_t>(dry["fighters"].number))),
            "");
}

}  // namespace
}  // namespace ramparo::e2e
