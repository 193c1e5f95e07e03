// --history on the real binary and real files: each change of this file,
// newest first, settled by its line or judged by its record as an undo
// would judge it; the count it stops at; and that it only reads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Fields are fighters, owner and mode, in that order. kBefore and kAfter differ in all three, so a
// record that mixes them can be told from either one.
constexpr Fields kBefore{0, 0, 0};
constexpr Fields kAfter{9, 1158, 1};
// The time Listed expects on each change, so it has to agree with the time that ChangeLine writes
// into the hand-made lines.
constexpr char kTime[] = "2026-12-22T00:00:00.00Z";

/// Five changes of hand-made records, lines 1 to 5, of sectors 5 to 9, and
/// an undo's line 6 (the tool's own) that settles line 5. Sector 5 is as
/// after its change, 6 as before, 7 torn, 8 changed since.
class HistoryE2eTest : public E2eTest {
 protected:
  void SetUp() override {
    universe::Bytes data = universe::MakeBareUniverse(5);
    // Each sector gets port 7, the port its journal line gives; a line whose port differs from the
    // record's is refused as damage.
    for (int sector = 5; sector <= 9; ++sector)
      universe::SetSector(data, sector, 7, 0);
    SetFields(data, 5, kAfter);
    // Torn: fighters 9 come from kAfter, owner 0 and mode 0 from kBefore, so each field matches
    // one side but the record matches neither.
    SetFields(data, 7, {9, 0, 0});
    // Fighters 3 is neither the 0 before nor the 9 after, which makes this a change since and not
    // a tear.
    SetFields(data, 8, {3, 0, 0});
    SetFields(data, 9, kAfter);
    ASSERT_TRUE(universe::WriteFile(DataPath().string(), data));
    std::string journal;
    for (int line = 1; line <= 5; ++line)
      journal += ChangeLine(line, FilePath(), line + 4, 7, kBefore, kAfter);
    ASSERT_TRUE(universe::WriteFile(
        JournalPath().string(),
        universe::Bytes(journal.begin(), journal.end())));
    ASSERT_EQ(Run({"--undo"}).status, ExitStatus::Exited(0));
    data_ = universe::ReadFile(DataPath().string());
    journal_ = ReadText(JournalPath());
  }

  fs::path DataPath() const { return scratch_.path() / "twdata.dat"; }
  // canonical throws for a path that does not exist, so this can be called only once twdata.dat is
  // written.
  std::string FilePath() const { return fs::canonical(DataPath()).string(); }
  fs::path JournalPath() const { return journal_dir_.path() / "changes.log"; }
  // Needs the journal to exist, as canonical does; a test that removes the journal cannot use it.
  std::string JournalFullPath() const {
    return fs::canonical(JournalPath()).string();
  }

  // Adds the fixture's journal to the arguments, so a test that wants another journal has to call
  // RunRedirected itself. Output goes to a folder apart from the data and the journal.
  ProcessResult Run(std::vector<std::string> arguments) {
    arguments.push_back("--journal=" + JournalPath().string());
    return RunRedirected(RamparoAtFrozenTime(std::move(arguments)),
                         output_.path());
  }

  /// Neither file has changed.
  void ExpectUntouched() const {
    // Compares with the state at the end of SetUp. A test that rewrites the journal must change
    // journal_ to match first, or the second check fails.
    EXPECT_EQ(Differences(universe::ReadFile(DataPath().string()), data_), "");
    EXPECT_EQ(ReadText(JournalPath()), journal_);
  }

  ScratchDirectory journal_dir_;
  ScratchDirectory output_;
  universe::Bytes data_;
  std::string journal_;
};

/// The start of line `line`'s entry on the screen.
std::string Listed(int line) {
  // Ends after "; " so that a test can add how the change stands. Listed(3) tells of sector 7. It
  // holds just for changes from kBefore to kAfter.
  return "Line " + std::to_string(line) + " (" + kTime + "): sector " +
         std::to_string(line + 4) +
         ", fighters 0, owner 0, mode 0 to fighters 9, owner 1158, mode 1; ";
}

TEST_F(HistoryE2eTest, TellsEachChangeSettledOrAsItsRecordStandsNow) {
  const ProcessResult result = Run({"--history"});
  EXPECT_EQ(result.status, ExitStatus::Exited(0)) << result.stderr_bytes;
  EXPECT_EQ(result.stdout_bytes,
            Listed(5) + "settled by line 6, undone.\r\n" + Listed(4) +
                "not settled: its record has changed since: an undo leaves "
                "it (fighters 3, owner 0, mode 0); the next --undo takes "
                "it.\r\n" +
                Listed(3) +
                "not settled: its record is torn between before and after "
                "it: an undo puts it back (fighters 9, owner 0, mode 0).\r\n" +
                Listed(2) +
                "not settled: its record is as before it: an undo settles it "
                "and writes nothing.\r\n" +
                Listed(1) +
                "not settled: its record is as after it: an undo puts it "
                "back.\r\n"
                "5 changes of " +
                FilePath() + " in " + JournalFullPath() + ".\r\n");
  EXPECT_EQ(result.stderr_bytes, "");
  ExpectUntouched();
}

TEST_F(HistoryE2eTest, TheJsonNamesTheStatesAndACountStopsIt) {
  const ProcessResult result = Run({"--history", "--json"});
  EXPECT_EQ(result.status, ExitStatus::Exited(0));
  const std::optional<JsonValue> object = ParseJson(result.stdout_bytes);
  ASSERT_TRUE(object) << result.stdout_bytes;
  EXPECT_EQ((*object)["result"].text, "history");
  EXPECT_EQ((*object)["file"].text, FilePath());
  // With no count given, the list runs to the oldest change and is not stopped.
  EXPECT_FALSE((*object)["stopped"].boolean);
  std::vector<std::string> states;
  // Puts each change into one string: a settled one as its line, how, and the settling line ("5
  // undone by 6"), an open one as its line and present state, with " next" on the one the next
  // undo takes.
  for (const JsonValue& change : (*object)["changes"].items)
    states.push_back(std::to_string(change["line"].number) + " " +
                     (change["settled"].boolean
                          ? change["how"].text + " by " +
                                std::to_string(change["settled_by"].number)
                          : change["now"].text +
                                (change["next"].boolean ? " next" : "")));
  EXPECT_EQ(states, (std::vector<std::string>{"5 undone by 6",
                                              "4 changed-since next", "3 torn",
                                              "2 as-before", "1 as-after"}));
  EXPECT_EQ(FieldsOf((*object)["changes"].items[2]["found"]),
            (Fields{9, 0, 0}));

  const ProcessResult two = Run({"--history=2", "--json"});
  EXPECT_EQ(two.status, ExitStatus::Exited(0));
  const std::optional<JsonValue> stopped = ParseJson(two.stdout_bytes);
  ASSERT_TRUE(stopped);
  EXPECT_EQ((*stopped)["changes"].items.size(), 2u);
  EXPECT_TRUE((*stopped)["stopped"].boolean);
  ExpectUntouched();

  // What it calls the next undo's is what the next undo does.
  const ProcessResult undo = Run({"--undo", "--json"});
  // "line" is the change that was undone, not the entry appended for it. If the output does not
  // parse, an empty value stands in and the comparison is made with that.
  EXPECT_EQ(ParseJson(undo.stdout_bytes).value_or(JsonValue{})["line"].number,
            4);
}

TEST_F(HistoryE2eTest, ItOnlyReadsAndTakesTheJournalsLockAsAnUndoDoes) {
  // A record held by the game stops no history: twdata.dat is only read.
  {
    RecordLock held(DataPath(), 8);
    ASSERT_TRUE(held.held());
    EXPECT_EQ(Run({"--history", "--wait=0"}).status, ExitStatus::Exited(0));
  }
  // A journal held elsewhere stops it as it stops an undo.
  FileLock lock(JournalPath(), 0, 0);
  ASSERT_TRUE(lock.held());
  const ProcessResult history = Run({"--history", "--wait=0"});
  const ProcessResult undo = Run({"--undo", "--wait=0"});
  // Without this check the next one would also pass if both runs succeeded.
  EXPECT_NE(history.status, ExitStatus::Exited(0));
  EXPECT_EQ(history.status, undo.status);
  ExpectUntouched();
}

TEST_F(HistoryE2eTest, LinesCutShortAndDamageAreToldAsForAnUndo) {
  // A crash's line at the end is passed over, and told.
  const std::string cut = "{\"time\":\"2026-12-21T00:00:00.00Z\",\"fi";
  // The cut text has no newline and stops inside a key, before any file name. It joins journal_
  // too, so that ExpectUntouched expects it to stay in the journal.
  journal_ += cut;
  ASSERT_TRUE(universe::WriteFile(
      JournalPath().string(),
      universe::Bytes(journal_.begin(), journal_.end())));
  const ProcessResult passed = Run({"--history"});
  EXPECT_EQ(passed.status, ExitStatus::Exited(0));
  EXPECT_EQ(passed.stderr_bytes,
            "ramparo: passed over line 7 of the journal " + JournalFullPath() +
                ": a crash cut it short, before any change it could name was "
                "made\n");
  ExpectUntouched();
  // A line that is no entry and names no file stops it, as an undo.
  journal_ = journal_.substr(0, journal_.size() - cut.size()) + "hello\n";
  ASSERT_TRUE(universe::WriteFile(
      JournalPath().string(),
      universe::Bytes(journal_.begin(), journal_.end())));
  const ProcessResult history = Run({"--history"});
  const ProcessResult undo = Run({"--undo"});
  EXPECT_EQ(history.status, ExitStatus::Exited(75));
  EXPECT_EQ(undo.status, ExitStatus::Exited(75));
  // The same damage, each telling what it did not do.
  const std::string damage = "ramparo: line 7 of the journal " +
                             JournalFullPath() +
                             " is not a journal entry: it is not a JSON object";
  EXPECT_EQ(history.stderr_bytes,
            damage + "; nothing was listed; mend or remove line 7, then list "
                     "again\n");
  EXPECT_EQ(undo.stderr_bytes,
            damage + "; nothing was undone; mend or remove line 7, then undo "
                     "again\n");
  EXPECT_THAT(history.stdout_bytes,
              ::testing::StartsWith(
                  damage.substr(9).replace(0, 1, "L") +
                  "; mend or remove line 7, then list again.\r\n"));
  ExpectUntouched();
}

TEST_F(HistoryE2eTest, EachWayOfSettlingIsNamed) {
  // The next four undos settle lines 4 to 1, one in each state.
  for (int undo = 0; undo < 4; ++undo) Run({"--undo"});
  const ProcessResult result = Run({"--history"});
  EXPECT_EQ(result.status, ExitStatus::Exited(0)) << result.stderr_bytes;
  EXPECT_THAT(result.stdout_bytes,
              ::testing::StartsWith(
                  Listed(5) + "settled by line 6, undone.\r\n" + Listed(4) +
                  "settled by line 7, changed since.\r\n" + Listed(3) +
                  "settled by line 8, undone torn.\r\n" + Listed(2) +
                  "settled by line 9, already as before.\r\n" + Listed(1) +
                  "settled by line 10, undone.\r\n"));
  const std::optional<JsonValue> object =
      ParseJson(Run({"--history", "--json"}).stdout_bytes);
  ASSERT_TRUE(object);
  std::vector<std::string> how;
  for (const JsonValue& change : (*object)["changes"].items)
    how.push_back(change["how"].text);
  // The JSON has words of its own: what the screen calls "changed since" is "not-undone" here.
  EXPECT_EQ(how, (std::vector<std::string>{"undone", "not-undone",
                                           "undone-torn", "already-as-before",
                                           "undone"}));
}

TEST_F(HistoryE2eTest, APortThatIsNotTheRecordsIsDamageAsForAnUndo) {
  // Line 7, in the form with no "line" key, names sector 10, which has no
  // port.
  std::string line = ChangeLine(7, FilePath(), 10, 7, kBefore, kAfter);
  // The 9 characters are the text "line":7, with its quotes and comma, so this fits a one-digit
  // line number. Were the key absent, find would give npos and erase would throw.
  line.erase(line.find("\"line\":7,"), 9);
  journal_ += line;
  ASSERT_TRUE(universe::WriteFile(
      JournalPath().string(),
      universe::Bytes(journal_.begin(), journal_.end())));
  const std::string damage =
      "ramparo: line 7 of the journal " + JournalFullPath() +
      " is not a journal entry: its \"port\" is 7, where sector 10's "
      "PortNumber is 0; ";
  const ProcessResult history = Run({"--history"});
  EXPECT_EQ(history.status, ExitStatus::Exited(75));
  EXPECT_EQ(history.stderr_bytes,
            damage + "nothing was listed; mend or remove line 7, then list "
                     "again\n");
  const ProcessResult undo = Run({"--undo"});
  EXPECT_EQ(undo.status, ExitStatus::Exited(75));
  EXPECT_EQ(undo.stderr_bytes,
            damage + "nothing was undone; mend or remove line 7, then undo "
                     "again\n");
  ExpectUntouched();
}

TEST_F(HistoryE2eTest, AJournalFaultSaysThatNothingWasWritten) {
  // A journal that is no regular file: the history writes nothing, where
  // an undo undoes nothing.
  const fs::path fifo = journal_dir_.path() / "fifo";
  // Opening a FIFO just to read it normally waits for a writer, so a run that did so before
  // looking at the file's type could hang here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string refused = "ramparo: cannot use the journal " +
                              fs::canonical(fifo).string() +
                              ": it is not a regular file; nothing was ";
  // The two runs differ in the last word alone. Run is not used, as it would add a second
  // --journal.
  for (const auto& [asked, told] :
       {std::pair{"--history", "written"}, std::pair{"--undo", "undone"}}) {
    const ProcessResult result = RunRedirected(
        RamparoAtFrozenTime({asked, "--journal=" + fifo.string()}),
        output_.path());
    EXPECT_EQ(result.status, ExitStatus::Exited(75)) << asked;
    EXPECT_EQ(result.stderr_bytes, refused + told + "\n");
  }
}

TEST_F(HistoryE2eTest, AMissingJournalEndsWithOne) {
  fs::remove(JournalPath());
  const ProcessResult result = Run({"--history"});
  // A missing journal ends with 1, not with the 75 that damage or an unusable journal gives.
  EXPECT_EQ(result.status, ExitStatus::Exited(1));
  // Just the end is compared, because JournalFullPath would throw for a file that is gone.
  EXPECT_THAT(result.stdout_bytes,
              ::testing::EndsWith(" does not exist; it holds no changes.\r\n"));
  EXPECT_FALSE(fs::exists(JournalPath()));
}

struct HistoryMistake {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::vector<std::string> arguments;
  std::string message;
};

// GoogleTest finds this by the argument's type and shows the name when a case fails, in place of
// the raw bytes.
void PrintTo(const HistoryMistake& c, std::ostream* out) { *out << c.name; }

// Built on E2eTest and not on HistoryE2eTest, so no journal or sector is prepared: these runs
// should end at their arguments.
class HistoryMistakeE2eTest
    : public E2eTest,
      public ::testing::WithParamInterface<HistoryMistake> {};

TEST_P(HistoryMistakeE2eTest, IsRefusedBeforeAnyFileIsOpened) {
  const HistoryMistake& c = GetParam();
  const ProcessResult result =
      RunRedirected(Ramparo(c.arguments), scratch_.path());
  EXPECT_EQ(result.status, ExitStatus::Exited(2));
  EXPECT_EQ(result.stderr_bytes,
            "ramparo: " + c.message + "\nTry 'ramparo --help'.\n");
  // A relative journal name is taken from the scratch folder, so a run that had gone on to create
  // it would have left j.log there.
  EXPECT_FALSE(fs::exists(scratch_.path() / "j.log"));
}

// Zero is the value just under the allowed range of 1 to 5000. A count given twice and a plain
// --history beside a counted one are told apart, each with its own message.
INSTANTIATE_TEST_SUITE_P(
    Forms, HistoryMistakeE2eTest,
    ::testing::Values(
        HistoryMistake{"WithoutAJournal", {"--history"},
                       "option '--history' needs --journal=FILE"},
        HistoryMistake{"Zero", {"--history=0", "--journal=j.log"},
                       "bad value '0' for option '--history' (a count of "
                       "changes from 1 to 5000)"},
        HistoryMistake{"WithUndo", {"--history", "--undo", "--journal=j.log"},
                       "options '--history' and '--undo' do not go together"},
        HistoryMistake{"TwoCounts",
                       {"--history=3", "--history=4", "--journal=j.log"},
                       "--history is given twice, as 3 and 4"},
        HistoryMistake{"AloneAndCounted",
                       {"--history", "--journal=j.log", "--history=2"},
                       "--history is given both alone and as --history=N"},
        HistoryMistake{"WithALimit", {"--history", "--journal=j.log", "/F250"},
                       "option '--history' takes no limit, but was given "
                       "'/F250'"}),
    [](const ::testing::TestParamInfo<HistoryMistake>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace ramparo::e2e
