// The replies that say what the run knew: why there was nothing to place,
// the journal line a run appended, and a JSON result that standard output
// could not take. Each row runs the real binary on a real twdata.dat, as
// typed and with --json in front, and checks the exit status, standard
// error, the JSON and the file's bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/expected_output.h"
#include "e2e/json_value.h"
#include "e2e/run_process.h"
#include "universe.h"

namespace ramparo::e2e {
namespace {

namespace fs = std::filesystem;

/// The twdata.dat a row starts with.
enum class Data {
  /// At midnight the draws are 764 (defended), 358 (no port), then 106,
  /// which qualifies and gets 214 fighters at /F250; the other ports are
  /// 200 and 300.
  kKnown,
  /// A text file of 2,113 bytes under the data file's name.
  kText,
  /// A whole file with no port in any sector.
  kNoPort,
};

universe::Bytes DataOf(Data data) {
  switch (data) {
    case Data::kKnown: {
      universe::Bytes bytes = universe::MakeBareUniverse(42);
      universe::SetSector(bytes, 764, 500, 17);
      universe::SetSector(bytes, 106, 31617, 0);
      universe::SetSector(bytes, 300, 7, 0);
      universe::SetSector(bytes, 200, 5, 9);
      return bytes;
    }
    case Data::kText: {
      const std::string line = "# Ramparo: port toll fighters for TW2002\n";
      universe::Bytes bytes;
      while (bytes.size() < 2113)
        bytes.push_back(static_cast<uint8_t>(line[bytes.size() % line.size()]));
      return bytes;
    }
    case Data::kNoPort:
      return universe::MakeBareUniverse(3);
  }
  return {};
}

struct Reply {
  const char* name;
  Data data;
  /// "{journal}" stands for a journal kept outside the game's folder.
  std::vector<std::string> arguments;
  /// Standard output is /dev/full, which takes no byte: the loss is told
  /// last on standard error, of the report or of the JSON.
  bool output_lost;
  int status;
  /// Whether 106 got its 214 fighters; otherwise the file is as it was.
  bool placed;
  /// Standard error's lines, each after "ramparo: ".
  std::vector<std::string> told;
  /// The JSON's "reason", or "" for none.
  std::string reason;
  /// The JSON's "journal_line", or 0 for none.
  int journal_line = 0;
};

void PrintTo(const Reply& reply, std::ostream* out) { *out << reply.name; }

const std::string kTextTooShort =
    "twdata.dat is 2,113 bytes, too short to hold any sector's record; is it "
    "the game's data file?";
const std::string kNoPort = "no sector of twdata.dat has a port";
const std::string kLost =
    " was lost: standard output could not be written: No space left on "
    "device (ENOSPC)";
const std::string kNoLimit =
    "give a limit such as /F250, or --fighters=N with --sector=N";

const Reply kReplies[] = {
    // Nothing to place, and why.
    {"TextFileNamedTwdataDat", Data::kText, {"/F250"}, false, 1, false,
     {kTextTooShort}, kTextTooShort},
    {"TextFileNamedTwdataDatSurveyed", Data::kText, {"--survey"}, false, 1,
     false, {kTextTooShort}, kTextTooShort},
    {"NoPortAnywhere", Data::kNoPort, {"/F250"}, false, 1, false, {kNoPort},
     kNoPort},
    {"NoPortAnywhereSurveyed", Data::kNoPort, {"--survey"}, false, 1, false,
     {kNoPort}, kNoPort},
    {"NoPortAnywhereSurveyedWithAList", Data::kNoPort,
     {"--survey", "--exclude=1-10"}, false, 1, false, {kNoPort}, kNoPort},
    // The ports it did not read may be there.
    {"NoPortOutsideTheExcludedSectors", Data::kKnown,
     {"--exclude=100-800", "/F250"}, false, 1, false,
     {"no sector of twdata.dat outside --exclude has a port"},
     "no sector of twdata.dat outside --exclude has a port"},
    // A survey reads every sector, those --exclude keeps out too.
    {"PortsOnlyInTheExcludedSectorsSurveyed", Data::kKnown,
     {"--survey", "--exclude=100-800"}, false, 1, false, {}, ""},
    // Ports with fighters: nothing odd about the file.
    {"EveryPortDefended", Data::kKnown, {"--exclude=106,300", "/F250"}, false,
     1, false, {}, ""},
    // The journal line a run appended.
    {"DoneWithAJournal", Data::kKnown, {"--journal={journal}", "/F250"}, false,
     0, true, {}, "", 1},
    {"DryRunWithAJournalAppendsNone", Data::kKnown,
     {"--journal={journal}", "--dry-run", "/F250"}, false, 0, false,
     {"drawn at 00:00:00.00: apply this plan with --clock=00:00:00.00"}, ""},
    {"DoneWithoutAJournal", Data::kKnown, {"/F250"}, false, 0, true, {}, ""},
    // Standard output that takes nothing: the exit status tells the file.
    {"LostOnADoneRun", Data::kKnown, {"/F250"}, true, 0, true, {}, ""},
    {"LostOnAJournalledRun", Data::kKnown, {"--journal={journal}", "/F250"},
     true, 0, true, {}, ""},
    {"LostWithNothingToPlace", Data::kNoPort, {"/F250"}, true, 1, false,
     {kNoPort}, ""},
    {"LostWithNoLimit", Data::kKnown, {}, true, 2, false, {kNoLimit}, ""},
    {"LostOnASurvey", Data::kKnown, {"--survey"}, true, 0, false, {}, ""},
    {"LostOnAFailedRun", Data::kKnown, {"--directory=missing", "/F250"}, true,
     76, false,
     {"cannot enter {scratch}/missing: No such file or directory (ENOENT)"},
     ""},
};

class ReplyE2eTest : public E2eTest,
                     public ::testing::WithParamInterface<Reply> {
 protected:
  fs::path DataPath() const { return scratch_.path() / "twdata.dat"; }
  fs::path JournalPath() const { return journal_dir_.path() / "j.log"; }

  /// The row's run on a fresh file and journal, with --json in front when
  /// `json`.
  ProcessResult RunReply(const Reply& reply, bool json) {
    EXPECT_TRUE(universe::WriteFile(DataPath().string(), DataOf(reply.data)));
    fs::remove(JournalPath());
    std::vector<std::string> arguments;
    if (json) arguments.push_back("--json");
    for (std::string argument : reply.arguments) {
      if (const std::size_t at = argument.find("{journal}");
          at != std::string::npos)
        argument.replace(at, 9, JournalPath().string());
      arguments.push_back(argument);
    }
    const Command command = RamparoAtFrozenTime(arguments, kMidnight);
    if (!reply.output_lost) return RunRedirected(command, output_.path());
    ProcessOptions options;
    options.command = command;
    options.command.working_directory = scratch_.path();
    options.stdout_file = "/dev/full";
    return RunProcess(options);
  }

  /// twdata.dat as the row leaves it, byte for byte.
  void ExpectFile(const Reply& reply) {
    const universe::Bytes before = DataOf(reply.data);
    EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()),
                          reply.placed
                              ? Placed(before, 106, kMidnightCount)
                              : before),
              "");
    EXPECT_EQ(scratch_.Entries(), std::vector<std::string>{"twdata.dat"});
  }

  ScratchDirectory journal_dir_;
  ScratchDirectory output_;
};

TEST_P(ReplyE2eTest, TellsWhatTheRunKnewBesideItsResult) {
  const Reply& reply = GetParam();
  std::string told;
  for (std::string line : reply.told) {
    if (const std::size_t at = line.find("{scratch}"); at != std::string::npos)
      line.replace(at, 9, fs::canonical(scratch_.path()).string());
    told += "ramparo: " + line + "\n";
  }
  const auto lost = [&](const char* what) {
    return reply.output_lost
               ? "ramparo: the " + std::string(what) + kLost + "\n"
               : std::string();
  };

  const ProcessResult plain = RunReply(reply, false);
  EXPECT_EQ(plain.status, ExitStatus::Exited(reply.status));
  EXPECT_EQ(plain.stderr_bytes, told + lost("report"));
  ExpectFile(reply);

  const ProcessResult json = RunReply(reply, true);
  EXPECT_EQ(json.status, ExitStatus::Exited(reply.status));
  EXPECT_EQ(json.stderr_bytes, told + lost("JSON result"));
  ExpectFile(reply);
  // The journal holds its line whatever became of the JSON.
  if (reply.placed && !reply.arguments.empty() &&
      reply.arguments[0] == "--journal={journal}") {
    const std::optional<JsonValue> line = ParseJson(ReadText(JournalPath()));
    ASSERT_TRUE(line) << ReadText(JournalPath());
    EXPECT_EQ((*line)["line"].number, 1);
  }
  if (reply.output_lost) return;
  const std::optional<JsonValue> object = ParseJson(json.stdout_bytes);
  ASSERT_TRUE(object) << "not one JSON object: " << json.stdout_bytes;
  EXPECT_EQ(object->Has("reason"), !reply.reason.empty());
  if (!reply.reason.empty()) {
    EXPECT_EQ((*object)["reason"].text, reply.reason);
  }
  EXPECT_EQ(object->Has("journal_line"), reply.journal_line != 0);
  if (reply.journal_line != 0) {
    EXPECT_EQ((*object)["journal_line"].number, reply.journal_line);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyE2eTest, ::testing::ValuesIn(kReplies),
    [](const ::testing::TestParamInfo<Reply>& param_info) {
      return std::string(param_info.param.name);
    });

// The help and the version give nothing but their text: lost, they end
// with the failed write's number, 61 ("Disk full") for a full disk.
using LostTextE2eTest = E2eTest;

TEST_F(LostTextE2eTest, TheHelpAndTheVersionLostEndWithTheWritesNumber) {
  const std::pair<std::vector<std::string>, const char*> rows[] = {
      {{"--help"}, "help"},
      {{"--version"}, "version"},
      {{"--json", "--help"}, "help"},  // the help stays text
      {{"--json", "--version"}, "JSON result"},
  };
  for (const auto& [arguments, what] : rows) {
    ProcessOptions options;
    options.command = Ramparo(arguments);
    options.stdout_file = "/dev/full";
    const ProcessResult result = RunProcess(options);
    EXPECT_EQ(result.status, ExitStatus::Exited(61)) << arguments.back();
    EXPECT_EQ(result.stderr_bytes,
              std::string("ramparo: the ") + what + kLost + "\n");
  }
  EXPECT_TRUE(scratch_.Entries().empty());
}

}  // namespace
}  // namespace ramparo::e2e
