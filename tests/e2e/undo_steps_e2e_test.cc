// --undo=N and --undo=all on the real binary and real files: each step is
// one undo by the table, the newest change first; a journal that two files
// share gives each only its own; a dry run sees its earlier steps as done;
// a failure at a step leaves the steps before it done and settled; and the
// counts that are no count are mistakes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/expected_output.h"
#include "e2e/journal_lines.h"
#include "e2e/json_value.h"
#include "e2e/real_faults.h"
#include "e2e/run_process.h"
#include "universe.h"

namespace ramparo::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class UndoStepsE2eTest : public E2eTest {
 protected:
  /// twdata.dat in the scratch folder, or in its folder `folder`.
  fs::path DataPath(const std::string& folder = "") const {
    return (folder.empty() ? scratch_.path() : scratch_.path() / folder) /
           "twdata.dat";
  }
  std::string FilePath(const std::string& folder = "") const {
    return fs::canonical(DataPath(folder)).string();
  }
  fs::path JournalPath() const { return journal_dir_.path() / "changes.log"; }
  std::string JournalText() const { return ReadText(JournalPath()); }
  void WriteJournal(const std::string& text) const {
    ASSERT_TRUE(universe::WriteFile(JournalPath().string(),
                                    universe::Bytes(text.begin(), text.end())));
  }
  universe::Bytes Data(const std::string& folder = "") const {
    return universe::ReadFile(DataPath(folder).string());
  }

  ProcessResult Run(std::vector<std::string> arguments,
                    const std::vector<std::string>& outer = {}) {
    arguments.push_back("--journal=" + JournalPath().string());
    Command command = RamparoAtFrozenTime(std::move(arguments), kAfternoon);
    const std::vector<std::string> resolved =
        WithFilePath(outer, scratch_.path());
    command.wrapper.insert(command.wrapper.begin(), resolved.begin(),
                           resolved.end());
    return RunRedirected(command, output_.path());
  }

  /// The JSON object of a run, failed where it is none.
  static JsonValue Object(const ProcessResult& result) {
    std::optional<JsonValue> object = ParseJson(result.stdout_bytes);
    EXPECT_TRUE(object) << result.stdout_bytes << result.stderr_bytes;
    return object.value_or(JsonValue{});
  }

  /// Each step's "result" and "line", and in brackets the "journal_line"
  /// it appended, where it has one.
  static std::vector<std::string> Steps(const JsonValue& object) {
    std::vector<std::string> steps;
    for (const JsonValue& step : object["steps"].items) {
      std::string text = step["result"].text + " " +
                         std::to_string(static_cast<int>(step["line"].number));
      if (step.Has("journal_line"))
        text += " (" +
                std::to_string(static_cast<int>(step["journal_line"].number)) +
                ")";
      steps.push_back(text);
    }
    return steps;
  }

  ScratchDirectory journal_dir_;
  ScratchDirectory output_;
};

constexpr Fields kBefore{0, 0, 0};

TEST_F(UndoStepsE2eTest, UndoAllOverASharedJournalTakesBackThisFilesOnly) {
  fs::create_directory(scratch_.path() / "b");
  const universe::Bytes a_before = universe::MakeSampleUniverse(19);
  const universe::Bytes b_before = universe::MakeSampleUniverse(23);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), a_before));
  ASSERT_TRUE(universe::WriteFile(DataPath("b").string(), b_before));
  // Lines 1, 3 and 5 are a's, 2 and 4 b's.
  for (int run = 0; run < 5; ++run) {
    std::vector<std::string> arguments = {"/F250"};
    if (run % 2 == 1) arguments.insert(arguments.begin(), {"-C", "b"});
    ASSERT_EQ(Run(arguments).status, ExitStatus::Exited(0));
  }
  const universe::Bytes b_changed = Data("b");

  const ProcessResult all = Run({"--undo=all", "--json"});
  EXPECT_EQ(all.status, ExitStatus::Exited(0)) << all.stderr_bytes;
  const JsonValue object = Object(all);
  EXPECT_EQ(object["result"].text, "undo-steps");
  EXPECT_EQ(object["asked"].text, "all");
  EXPECT_EQ(object["file"].text, FilePath());
  EXPECT_EQ(object["steps_done"].number, 3);
  EXPECT_TRUE(object["ran_out"].boolean);
  EXPECT_EQ(Steps(object),
            (std::vector<std::string>{"undone 5 (6)", "undone 3 (7)",
                                      "undone 1 (8)"}));
  EXPECT_EQ(Differences(Data(), a_before), "");
  EXPECT_EQ(Differences(Data("b"), b_changed), "");
  const std::vector<std::string> lines = Lines(JournalText());
  ASSERT_EQ(lines.size(), 8u);
  for (std::size_t i = 5; i < 8; ++i)
    EXPECT_EQ(ParseJson(lines[i]).value_or(JsonValue{})["undoes"].number,
              static_cast<int64_t>(5 - 2 * (i - 5)));

  // Nothing is left of a's: all ends as it should, a count falls short.
  const ProcessResult again = Run({"--undo=all"});
  EXPECT_EQ(again.status, ExitStatus::Exited(0));
  EXPECT_EQ(again.stdout_bytes,
            "0 steps taken; no change is left to undo for " + FilePath() +
                " in " + fs::canonical(JournalPath()).string() + ".\r\n");
  EXPECT_EQ(Run({"--undo=1"}).status, ExitStatus::Exited(1));

  // b's two, and b's bytes back; a third asked for is not there.
  const ProcessResult b = Run({"-C", "b", "--undo=3", "--json"});
  EXPECT_EQ(b.status, ExitStatus::Exited(1));
  EXPECT_EQ(Steps(Object(b)),
            (std::vector<std::string>{"undone 4 (9)", "undone 2 (10)"}));
  EXPECT_EQ(Differences(Data("b"), b_before), "");
  EXPECT_EQ(Differences(Data(), a_before), "");
}

/// Three changes of hand-made records: sector 5's (line 1) as before,
/// sector 6's (line 2) changed since, sector 7's (line 3) as after.
class HandMadeStepsE2eTest : public UndoStepsE2eTest {
 protected:
  void SetUp() override {
    universe::Bytes data = universe::MakeBareUniverse(5);
    for (const int sector : {5, 6, 7}) universe::SetSector(data, sector, 7, 0);
    SetFields(data, 6, {3, 0, 0});
    SetFields(data, 7, kAfter);
    ASSERT_TRUE(universe::WriteFile(DataPath().string(), data));
    WriteJournal(ChangeLine(1, FilePath(), 5, 7, kBefore, kAfter) +
                 ChangeLine(2, FilePath(), 6, 7, kBefore, kAfter) +
                 ChangeLine(3, FilePath(), 7, 7, kBefore, kAfter));
    data_ = Data();
    journal_ = JournalText();
  }

  static constexpr Fields kAfter{9, 1158, 1};
  universe::Bytes data_;
  std::string journal_;
};

TEST_F(HandMadeStepsE2eTest, EachStepIsOneUndoAndAChangedSinceGoesOn) {
  // The dry run decides the same, and writes and appends nothing.
  const ProcessResult dry = Run({"--undo=3", "--dry-run", "--json"});
  EXPECT_EQ(dry.status, ExitStatus::Exited(1));
  EXPECT_TRUE(Object(dry)["dry_run"].boolean);
  EXPECT_EQ(Steps(Object(dry)),
            (std::vector<std::string>{"would-undo 3", "not-undone 2",
                                      "already-as-before 1"}));
  EXPECT_EQ(Differences(Data(), data_), "");
  EXPECT_EQ(JournalText(), journal_);

  // Refused as changed since: exit 1, and the steps go on past it.
  const ProcessResult steps = Run({"--undo=3"});
  EXPECT_EQ(steps.status, ExitStatus::Exited(1)) << steps.stderr_bytes;
  EXPECT_EQ(steps.stdout_bytes,
            "Sector 7: fighters, owner and mode put back to 0, 0, 0.\r\n"
            "Sector 6 has changed since that run (found fighters 3, owner 0, "
            "mode 0; expected 9, 1158, 1); nothing was undone. The next "
            "--undo goes on to the change before it.\r\n"
            "Sector 5 already holds what it held before that run (fighters "
            "0, owner 0, mode 0); nothing was written.\r\n"
            "3 steps taken.\r\n");
  // The refused step says why on standard error too.
  EXPECT_EQ(steps.stderr_bytes,
            "ramparo: sector 6 has changed since that run (found fighters 3, "
            "owner 0, mode 0; expected 9, 1158, 1); nothing was undone. The "
            "next --undo goes on to the change before it\n");
  universe::Bytes expected = data_;
  SetFields(expected, 7, kBefore);
  EXPECT_EQ(Differences(Data(), expected), "");
  const std::vector<std::string> lines = Lines(JournalText());
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_THAT(lines[3], HasSubstr("\"result\":\"undone\",\"undoes\":3,"));
  EXPECT_THAT(lines[4], HasSubstr("\"result\":\"not-undone\",\"undoes\":2,"));
  EXPECT_THAT(lines[5],
              HasSubstr("\"result\":\"already-as-before\",\"undoes\":1,"));
  // Every step settled its line: none is left.
  EXPECT_EQ(Run({"--undo"}).status, ExitStatus::Exited(1));
}

TEST_F(HandMadeStepsE2eTest, ADryRunSeesTheRecordsItsEarlierStepsPutBack) {
  // Sector 7 changed twice: the second change (line 4) holds it now, and
  // its put-back leaves it as the first change found it.
  universe::Bytes data = data_;
  SetFields(data, 7, {11, 1158, 1});
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), data));
  WriteJournal(journal_ + ChangeLine(4, FilePath(), 7, 7, kBefore,
                                     {11, 1158, 1}));
  const std::string journal = JournalText();
  const ProcessResult dry = Run({"--undo=2", "--dry-run", "--json"});
  EXPECT_EQ(dry.status, ExitStatus::Exited(0)) << dry.stdout_bytes;
  EXPECT_EQ(Steps(Object(dry)),
            (std::vector<std::string>{"would-undo 4", "already-as-before 3"}));
  EXPECT_EQ(Differences(Data(), data), "");
  EXPECT_EQ(JournalText(), journal);
  // The real steps end the same.
  const ProcessResult real = Run({"--undo=2", "--json"});
  EXPECT_EQ(real.status, ExitStatus::Exited(0));
  EXPECT_EQ(Steps(Object(real)),
            (std::vector<std::string>{"undone 4 (5)",
                                      "already-as-before 3 (6)"}));
}

TEST_F(HandMadeStepsE2eTest, AFailureAtStepTwoLeavesStepOneDoneAndSettled) {
  RAMPARO_NEEDS_STRACE();
  // Sector 6 is as after too, so that steps 2 and 3 write: the second
  // write to twdata.dat fails.
  universe::Bytes data = data_;
  SetFields(data, 6, kAfter);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), data));
  const ProcessResult failed =
      Run({"--undo=3", "--json"},
          Inject("pwrite64:error=EIO:when=2", /*only_the_file=*/true));
  EXPECT_EQ(failed.status, ExitStatus::Exited(57)) << failed.stderr_bytes;
  const JsonValue object = Object(failed);
  EXPECT_EQ(object["result"].text, "error");
  EXPECT_EQ(object["steps_done"].number, 1);
  EXPECT_EQ(Steps(object), (std::vector<std::string>{"undone 3 (4)"}));
  EXPECT_EQ(object["sector"].number, 6);

  // Step 1's put-back and its line stay; step 2 left both as they were.
  universe::Bytes expected = data;
  SetFields(expected, 7, kBefore);
  EXPECT_EQ(Differences(Data(), expected), "");
  const std::vector<std::string> lines = Lines(JournalText());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n", journal_);
  EXPECT_THAT(lines[3], HasSubstr("\"result\":\"undone\",\"undoes\":3,"));

  // The cause line says so.
  const ProcessResult told =
      Run({"--undo=3"}, Inject("pwrite64:error=EIO:when=1", true));
  EXPECT_EQ(told.status, ExitStatus::Exited(57));
  EXPECT_THAT(told.stderr_bytes,
              HasSubstr("ramparo: cannot write sector 6's record in " +
                        FilePath() +
                        ": Input/output error (EIO); nothing was written; it "
                        "was step 1, and the 0 steps before it stay done and "
                        "settled\n"));
  EXPECT_EQ(Differences(Data(), expected), "");
}

struct Mistake {
  const char* name;
  std::vector<std::string> arguments;
  std::string message;
};

void PrintTo(const Mistake& c, std::ostream* out) { *out << c.name; }

class UndoStepsMistakeE2eTest
    : public UndoStepsE2eTest,
      public ::testing::WithParamInterface<Mistake> {};

TEST_P(UndoStepsMistakeE2eTest, IsRefusedAndTouchesNothing) {
  const Mistake& c = GetParam();
  const universe::Bytes data = universe::MakeSampleUniverse(19);
  ASSERT_TRUE(universe::WriteFile(DataPath().string(), data));
  const ProcessResult result = Run(c.arguments);
  EXPECT_EQ(result.status, ExitStatus::Exited(2));
  EXPECT_EQ(result.stderr_bytes,
            "ramparo: " + c.message + "\nTry 'ramparo --help'.\n");
  EXPECT_EQ(Differences(Data(), data), "");
  EXPECT_FALSE(fs::exists(JournalPath()));
}

constexpr char kNoCount[] =
    " (a count of changes from 1 to 1000000, or all)";

INSTANTIATE_TEST_SUITE_P(
    Counts, UndoStepsMistakeE2eTest,
    ::testing::Values(
        Mistake{"Zero", {"--undo=0"},
                std::string("bad value '0' for option '--undo'") + kNoCount},
        Mistake{"NoNumber", {"--undo=x"},
                std::string("bad value 'x' for option '--undo'") + kNoCount},
        Mistake{"AloneAndCounted", {"--undo", "--undo=2"},
                "--undo is given both alone and as --undo=N"},
        Mistake{"TwoCounts", {"--undo=2", "--undo=3"},
                "--undo is given twice, as 2 and 3"},
        Mistake{"WithALimit", {"--undo=all", "/F250"},
                "option '--undo' takes no limit, but was given '/F250'"}),
    [](const ::testing::TestParamInfo<Mistake>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace ramparo::e2e
