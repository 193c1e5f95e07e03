/*
 * Runs the whole program through RunRamparo against in-memory devices and checks the exit status,
 * the texts, the log of file calls and the bytes left in the data file. The fixture builds a
 * universe in which sector 106 is the one that qualifies, and the fake clock stands at midnight,
 * which fixes the draws. Tests that provoke failures install a fault hook, which sees each file
 * call and can return a fault or change the file in between. The fakes keep their state from one
 * run to the next, so a test with several runs clears the logs and outputs it checks.
 */
#include "tool/record/placement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/os_error_faults.h"
#include "support/fake_platform.h"
#include "tool/run.h"
#include "universe.h"

namespace ramparo {
namespace {

/// A run on in-memory devices, standard output redirected.
class PlacementTest : public ::testing::Test {
 protected:
  // Tests also call this by hand to get a fresh universe between runs. It resets three console
  // flags and the file's bytes and nothing else: captured output, the call log, the fault hook,
  // the environment and the stdout_error setting stay as they were, so the caller has to clear
  // those it depends on.
  void SetUp() override {
    console_.stdout_console = false;
    console_.stdin_console = false;
    console_.has_screen = false;
    data() = universe::MakeBareUniverse(11);
    // At midnight the search draws 764, 358, then 106.
    universe::SetSector(data(), 764, 40, 5);  // defended
    // Each of the first two draws breaks one condition: 764 has a port but 5 fighters, and 358 has
    // no port. Sector 106, with port 31617 and no fighters, meets both.
    universe::SetSector(data(), 358, 0, 0);   // no port
    universe::SetSector(data(), 106, 31617, 0);
  }
  // Returns a reference into the fake file system. Assigning to it replaces the file's content,
  // while a test that wants the old content for a later comparison has to copy it into a value
  // before the run.
  universe::Bytes& data() { return files_.Data(); }

  // Builds a new Platform for each run around the fixture's own fakes, so effects add up over
  // several runs: a second run sees the sector that the first one filled.
  int Run(std::vector<std::string> arguments) {
    Platform platform{console_, files_, clock_, timer_,
                      [this](const char* name) -> const char* {
                        // An unset name gives null, as getenv does. A set one gives a pointer into
                        // env_, which holds as long as that entry is not changed, so tests edit
                        // env_ between runs and not during one.
                        auto it = env_.find(name);
                        return it == env_.end() ? nullptr : it->second.c_str();
                      }};
    return RunRamparo(arguments, platform);
  }
  /// The output after the start-up screen.
  std::string Report() const {
    // Output piles up over runs, and the cut is at the first "Opening". Without a clear in
    // between, the report would start with that of an earlier run. Output that lacks the word
    // comes back whole.
    const std::string& out = console_.stdout_bytes;
    const std::size_t at = out.find("Opening");
    return at == std::string::npos ? out : out.substr(at);
  }
  // Counts the log entries that begin with "write"; rfind with position 0 matches at the start of
  // the string alone. The count covers everything since the log was last cleared, not just the
  // last run.
  int Writes() const {
    int n = 0;
    for (const auto& call : files_.calls) n += call.rfind("write", 0) == 0;
    return n;
  }

  FakeConsoleDevice console_;
  FakeFileSystem files_;
  FakeClock clock_;
  FakeTimer timer_;
  // Empty at the start of each test, so NO87 is unset unless a test sets it.
  std::map<std::string, std::string> env_;
};

// Pins a complete run to the byte: the text, the three fields that may change, a single write, no
// handle left open and two readings of the clock.
TEST_F(PlacementTest, MidnightTakesThreePassesAndPlacesSector106) {
  const universe::Bytes before = data();
  EXPECT_EQ(Run({"/F250"}), 0);
  // The second seeding keeps the low byte 0x55 of state 1792853; the next
  // state, 14365124, gives floor(250 * 14365124 / 2^24) = 214.
  EXPECT_EQ(Report(),
            "Opening Twdata.Dat for input/output...\r\n"
            "Sector  106 Targetted for Port Toll Fighters\r\n"
            " 214  Fighters Defending Port  31617 \r\n"
            "\r\n"
            "Done! \r\n");
  const universe::Bytes& after = data();
  ASSERT_EQ(after.size(), before.size());
  const std::size_t record = RecordOffset(106);
  for (std::size_t i = 0; i < after.size(); ++i) {
    // The index is unsigned, so for bytes before the record this wraps to a huge value; the i >=
    // record test below sets those bytes aside.
    const std::size_t in_record = i - record;
    // Three 16-bit fields of two bytes each: the fighter count at 104, the owner at 110 and the
    // mode at 118. A change to any other byte of the file fails the test.
    const bool field = i >= record && (in_record == 104 || in_record == 105 ||
                                       in_record == 110 || in_record == 111 ||
                                       in_record == 118 || in_record == 119);
    if (!field) {
      // ASSERT_EQ stops at the first stray byte. A shifted write would otherwise report a failure
      // for a great many of them.
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(universe::GetField(after, 106, 104), 214);
  // The owner is the port number plus 1151: 31617 + 1151 = 32768, one past the largest 16-bit
  // value, so it is stored as -32768.
  EXPECT_EQ(universe::GetField(after, 106, 110), -32768);  // wraps in 16 bits
  EXPECT_EQ(universe::GetField(after, 106, 118), 1);
  EXPECT_EQ(Writes(), 1);
  EXPECT_EQ(files_.open_handles, 0);
  EXPECT_EQ(clock_.reads, 2);
}

/// PortNumber is signed: any value but 0 is a port, and its owner is
/// counted from it in 16 bits.
TEST_F(PlacementTest, NegativePortNumberIsAPort) {
  // Keeps 106 as the qualifying sector but gives it port -2. In the text the minus takes the place
  // of the blank that stands before 31617, and the owner is -2 + 1151 = 1149, this time without a
  // wrap.
  universe::SetSector(data(), 106, -2, 0);
  EXPECT_EQ(Run({"/F250"}), 0);
  EXPECT_THAT(Report(), ::testing::HasSubstr(
                            "Sector  106 Targetted for Port Toll Fighters\r\n"
                            " 214  Fighters Defending Port -2 \r\n"));
  EXPECT_EQ(universe::GetField(data(), 106, kFighterOwnerOffset), 1149);
}

/// A rejected candidate costs three calls: its open, the read of its
/// record and its close; what comes before the first and after the claim
/// is the write-back's to pin.
TEST_F(PlacementTest, EachRejectedCandidateIsOpenReadClose) {
  EXPECT_EQ(Run({"/F250"}), 0);
  const std::vector<std::string>& calls = files_.calls;
  // Finds the first read of a sector's record. Sector 106 is read again under the lock, and
  // std::find stops at the earlier read, the one that belongs to the search.
  const auto read_of = [&](int sector) {
    const std::string read = "read /game/twdata.dat " +
                             std::to_string(RecordOffset(sector)) + "+126";
    return std::find(calls.begin(), calls.end(), read);
  };
  // At midnight 764 and 358 are drawn and rejected, then 106 is taken.
  const auto at764 = read_of(764);
  const auto at358 = read_of(358);
  const auto at106 = read_of(106);
  // Checking 106 is enough: the two ASSERT_LT below put 764 before 358 and 358 before 106, so
  // neither of them can be the end iterator once all three hold.
  ASSERT_NE(at106, calls.end());
  for (const auto& [from, to] :
       {std::pair{at764, at358}, std::pair{at358, at106}}) {
    // Has to come before the vector is built, since a range whose end lies before its start is
    // undefined behaviour.
    ASSERT_LT(from, to);
    // Compares just what lies between two reads: the rejected candidate's close and the next one's
    // open. A lock, a second read or an extra open for a rejected sector would show up here.
    EXPECT_THAT(std::vector<std::string>(from + 1, to),
                ::testing::ElementsAre("close /game/twdata.dat",
                                       "open RW /game/twdata.dat"))
        << *from;
  }
}

// Both limits fail after the sector has been drawn and announced, so the sector line stands in the
// report and the error follows it. The exit status is the error's own number, 13 or 6.
TEST_F(PlacementTest, LimitsThatFailWriteNothing) {
  struct Case {
    const char* argument;
    int status;
    const char* message;
  };
  for (const Case& c : {Case{"/F1.5%", 13, "Type mismatch"},
                        Case{"/F9E9", 6, "Overflow"}}) {
    SetUp();
    console_.stdout_bytes.clear();
    files_.calls.clear();
    // Copied after SetUp has rebuilt the universe, so that it holds the bytes this very run starts
    // from.
    const universe::Bytes before = data();
    EXPECT_EQ(Run({c.argument}), c.status);
    const std::string report = Report();
    const std::string sector_line =
        "Sector  106 Targetted for Port Toll Fighters\r\n";
    const std::size_t at = report.find(sector_line);
    ASSERT_NE(at, std::string::npos) << report;
    // Compares the line break and the message, 2 + 13 = 15 characters for "Type mismatch", and
    // leaves open what the report prints after them.
    EXPECT_EQ(report.substr(at + sector_line.size(),
                            2 + std::string(c.message).size()),
              "\r\n" + std::string(c.message));
    EXPECT_EQ(data(), before);
    EXPECT_EQ(Writes(), 0);
    EXPECT_EQ(files_.open_handles, 0);
  }
}

// Letters hold no number, so the limit is 0 and so is the count. The record is written all the
// same: the count was 0 before, and it is the mode of 1 that proves the write.
TEST_F(PlacementTest, LimitOfLettersPlacesZeroFighters) {
  EXPECT_EQ(Run({"/FABC"}), 0);
  EXPECT_NE(Report().find(" 0  Fighters Defending Port  31617 "),
            std::string::npos);
  EXPECT_EQ(universe::GetField(data(), 106, 104), 0);
  EXPECT_EQ(universe::GetField(data(), 106, 118), 1);
}

// The bare universe is left without a qualifying sector, so the search can end in no other way
// than by running out. The status is 1 and not an error number, because no operation failed.
TEST_F(PlacementTest, NoQualifyingSectorGivesUpOnceEverySectorWasDrawn) {
  data() = universe::MakeBareUniverse(12);
  EXPECT_EQ(Run({"/F250"}), 1);
  EXPECT_EQ(Report(),
            "Opening Twdata.Dat for input/output...\r\n"
            "No sector with a port and no fighters was found.\r\n");
  EXPECT_EQ(Writes(), 0);
  EXPECT_EQ(files_.open_handles, 0);
  // The sectors read, in order: the last one is the first draw that left
  // no sector undrawn.
  std::vector<int> drawn;
  for (const std::string& call : files_.Calls("read ")) {
    // A log entry ends in offset and length, as in "32382+126"; stoul stops at the plus sign and
    // gives the offset alone.
    const std::size_t offset = std::stoul(call.substr(call.rfind(' ') + 1));
    drawn.push_back(static_cast<int>(offset / kRecordSize) - 151);
  }
  ASSERT_FALSE(drawn.empty());
  // A set, because a sector may be drawn more than once before the last one comes up. A size of
  // 1000 with 1 and 1000 as its ends means that no sector was missed.
  const std::set<int> all(drawn.begin(), drawn.end());
  EXPECT_EQ(all.size(), 1000u);
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), 1000);
  // Without the final draw there are 999 sectors, and the final one is not among them. The search
  // therefore stopped on the very draw that completed the set, neither earlier nor later.
  const std::set<int> before_last(drawn.begin(), drawn.end() - 1);
  EXPECT_EQ(before_last.size(), 999u);
  EXPECT_EQ(before_last.count(drawn.back()), 0u);
}

TEST_F(PlacementTest, ASectorClaimedBeforeTheLockIsPassedOver) {
  // Another writer defends sector 106 between the first read and the lock.
  files_.fault_hook = [this](const std::string& call, const std::string&) {
    // Returning kNone lets the lock succeed, so the run goes on to read the record again and finds
    // 3 fighters there. If it relied on its first read, it would overwrite the other writer's
    // count.
    if (call == "lock exclusive") universe::SetSector(data(), 106, 31617, 3);
    return IoFault::kNone;
  };
  EXPECT_EQ(Run({"/F250"}), 1);
  // The other writer's 3 fighters are still there. With 106 gone no sector qualifies, hence the
  // status of 1.
  EXPECT_EQ(universe::GetField(data(), 106, 104), 3);
  EXPECT_EQ(Writes(), 0);
}

/// The sectors whose records the run read, in order.
std::vector<int> SectorsRead(const FakeFileSystem& files) {
  std::vector<int> read;
  for (const std::string& call : files.Calls("read ")) {
    // Works for runs without a journal, as in the tests that call it: the offset is taken as one
    // in the data file, whatever path the entry names.
    const std::string place = call.substr(call.rfind(' ') + 1);
    // The division gives the record's index, and sector 1 is at index 152. For sector 106 the
    // index is 257, and 257 - 151 = 106.
    read.push_back(static_cast<int>(std::stoul(place) / kRecordSize) - 151);
  }
  return read;
}

TEST_F(PlacementTest, AnExcludedDrawIsPassedOverUnreadAndTheDrawsGoOn) {
  // 764 is drawn first and left unread; 358 and 106 follow as without the
  // list, and 106 gets the count it gets without it.
  EXPECT_EQ(Run({"--exclude=700-800", "/F250"}), 0);
  // 764 falls in the range 700-800 and leaves no read. 106 comes twice, once in the search and
  // once more under the lock before the write.
  EXPECT_THAT(SectorsRead(files_), ::testing::ElementsAre(358, 106, 106));
  EXPECT_EQ(universe::GetField(data(), 106, kFighterCountOffset), 214);
}

TEST_F(PlacementTest, AListThatKeepsOutTheOnlyQualifyingSectorEndsWithOne) {
  const universe::Bytes before = data();
  EXPECT_EQ(Run({"--exclude=1-5,106,990-1000", "/F250"}), 1);
  EXPECT_EQ(Report(),
            "Opening Twdata.Dat for input/output...\r\n"
            "No sector with a port and no fighters was found.\r\n");
  const std::vector<int> read = SectorsRead(files_);
  // The list holds 5 sectors in 1-5, one at 106 and 11 in 990-1000, 17 in all. The other 983 are
  // each read at least once before the search gives up.
  EXPECT_EQ(std::set<int>(read.begin(), read.end()).size(), 1000u - 17u);
  EXPECT_THAT(read, ::testing::Not(::testing::Contains(106)));
  EXPECT_EQ(data(), before);
  EXPECT_EQ(files_.open_handles, 0);
}

// With --sector there is no draw: the run takes the named sector or refuses it with the reason,
// and does not turn to another one. The three cases cover a placement and both ways to be refused.
TEST_F(PlacementTest, ANamedSectorIsTheOnlyOneRead) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* end_line;
  };
  const Case cases[] = {
      {{"--sector=106", "--fighters=-7"}, 0, "Done! "},
      {{"--sector=358", "/F250"},
       1,
       "Sector 358 has no port; nothing was written."},
      {{"--sector=764", "--fighters=3"},
       1,
       "Sector 764 already has fighters (5); nothing was written."},
  };
  for (const Case& c : cases) {
    SetUp();
    console_.stdout_bytes.clear();
    files_.calls.clear();
    // Skips the nine characters of "--sector=", which is why that option has to stay first in each
    // case.
    const int sector = std::stoi(c.arguments[0].substr(9));
    const universe::Bytes before = data();
    EXPECT_EQ(Run(c.arguments), c.status) << c.arguments[0];
    EXPECT_THAT(Report(), ::testing::EndsWith(std::string(c.end_line) + "\r\n"));
    const std::vector<int> read = SectorsRead(files_);
    EXPECT_FALSE(read.empty());
    // The sector may be read more than once, so the check is that no other one appears, not how
    // many reads there are.
    for (const int each : read) EXPECT_EQ(each, sector);
    if (c.status != 0) {
      EXPECT_EQ(data(), before);
      EXPECT_EQ(Writes(), 0);
    }
    EXPECT_EQ(files_.open_handles, 0);
  }
  // The placed one holds the given count, tied to its port (31617 + 1151
  // wraps in 16 bits).
  SetUp();
  EXPECT_EQ(Run({"--sector=106", "--fighters=-7"}), 0);
  EXPECT_EQ(universe::GetField(data(), 106, kFighterCountOffset), -7);
  EXPECT_EQ(universe::GetField(data(), 106, kFighterOwnerOffset), -32768);
  EXPECT_EQ(universe::GetField(data(), 106, kFighterModeOffset), 1);
  // The log was last cleared for the refused case of sector 764, which wrote nothing, so the one
  // write counted here belongs to this run.
  EXPECT_EQ(Writes(), 1);
}

TEST_F(PlacementTest, AGivenCountNeedsNoLimitAndGoesToTheDrawnSector) {
  // 32767 is the largest count that the 16-bit field can hold. The sector is still drawn, as no
  // --sector is given, and 106 comes up as it does with a limit.
  EXPECT_EQ(Run({"--fighters=32767"}), 0);
  EXPECT_THAT(Report(), ::testing::HasSubstr(
                            "Sector  106 Targetted for Port Toll Fighters\r\n"
                            " 32767  Fighters Defending Port  31617 \r\n"));
  EXPECT_EQ(universe::GetField(data(), 106, kFighterCountOffset), 32767);
  EXPECT_EQ(universe::GetField(data(), 106, kFighterModeOffset), 1);
}

// The counterpart of the test with a drawn sector: here there is no next candidate, so the run
// ends with the reason and the 3 fighters it found under the lock.
TEST_F(PlacementTest, ANamedSectorClaimedBeforeTheLockIsLeft) {
  files_.fault_hook = [this](const std::string& call, const std::string&) {
    if (call == "lock exclusive") universe::SetSector(data(), 106, 31617, 3);
    return IoFault::kNone;
  };
  EXPECT_EQ(Run({"--sector=106", "/F250"}), 1);
  EXPECT_THAT(Report(), ::testing::HasSubstr(
                            "Sector 106 already has fighters (3); nothing was "
                            "written."));
  EXPECT_EQ(Writes(), 0);
}

TEST_F(PlacementTest, FailureDuringTheSearchEndsWithTheReport) {
  files_.fault_hook = [](const std::string& call, const std::string&) {
    // Fails each read, so the first candidate already ends the run. A read error is not taken as a
    // rejected sector, and the status is the error's number, 71.
    return call == "read" ? IoFault::kNotReady : IoFault::kNone;
  };
  EXPECT_EQ(Run({"/F250"}), 71);
  EXPECT_EQ(Report(),
            "Opening Twdata.Dat for input/output...\r\n"
            "\r\nDisk not ready in module RAMPARO  at address 0011:0007\r\n");
  // The failing read comes after the open, so the handle has to be closed on the error path as
  // well.
  EXPECT_EQ(files_.open_handles, 0);
  EXPECT_EQ(console_.key_waits, 0);  // output is redirected
}

TEST_F(PlacementTest, CommandLinesWithoutALimitTouchNoFile) {
  // A bare /F carries no limit, and a number in the next argument is not joined to it: "/F" "50"
  // is as invalid as no argument at all.
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {}, {"/F"}, {"/F", "50"}}) {
    console_.stdout_bytes.clear();
    files_.calls.clear();
    EXPECT_EQ(Run(arguments), 2);
    EXPECT_EQ(console_.stdout_bytes, "Invalid command line parameters!\r\n");
    EXPECT_TRUE(files_.calls.empty());
  }
}

// These command lines are settled before any file is opened. Option names are matched by case, so
// --HELP is a mistake and not a help request; a near miss gets a suggestion, and the status is 2.
TEST_F(PlacementTest, HelpVersionAndMistakesTouchNoFile) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* stdout_start;
    const char* stderr_text;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: ramparo", ""},
      {{"/?"}, 0, "Usage: ramparo", ""},
      {{"--version"}, 0, "ramparo " RAMPARO_VERSION "\n", ""},
      {{"--HELP"},
       2,
       "",
       "ramparo: unknown option '--HELP' (did you mean '--help'?)\nTry "
       "'ramparo --help'.\n"},
      {{"--wait=x", "/F250"},
       2,
       "",
       "ramparo: bad value 'x' for option '--wait' (seconds, from 0 to "
       "86400, with up to three decimals)\nTry 'ramparo --help'.\n"},
      // One dash for two: never read as the limit "RY-R".
      {{"-dry-run", "/F250"},
       2,
       "",
       "ramparo: unknown option '-dry-run' (did you mean '--dry-run'?)\n"
       "Try 'ramparo --help'.\n"},
      // The mistake's own quote and backslash are escaped in the JSON text.
      {{"--json", "--a\"b\\c"},
       2,
       "{\"result\":\"invalid-command-line\","
       "\"message\":\"unknown option '--a\\\"b\\\\c'\"}\n",
       "ramparo: unknown option '--a\"b\\c'\nTry 'ramparo --help'.\n"},
  };
  for (const Case& c : cases) {
    console_.stdout_bytes.clear();
    console_.stderr_bytes.clear();
    EXPECT_EQ(Run(c.arguments), c.status) << c.arguments[0];
    // Standard output is checked by its start, since the help runs on past its first words, while
    // standard error has to match in full.
    EXPECT_TRUE(console_.stdout_bytes.starts_with(c.stdout_start))
        << console_.stdout_bytes;
    EXPECT_EQ(console_.stderr_bytes, c.stderr_text);
    EXPECT_TRUE(files_.calls.empty()) << c.arguments[0];
  }
  // Anything else is a limit text as usual.
  EXPECT_EQ(Run({"--250"}), 0);
}

TEST_F(PlacementTest, DryRunDrawsAsARealRunAndOnlyReads) {
  const universe::Bytes before = data();
  EXPECT_EQ(Run({"--dry-run", "/F250"}), 0);
  EXPECT_EQ(Report(),
            "Opening Twdata.Dat for input/output...\r\n"
            "Sector  106 Targetted for Port Toll Fighters\r\n"
            " 214  Fighters Defending Port  31617 \r\n"
            "\r\n"
            "Nothing was written (dry run).\r\n");
  EXPECT_EQ(data(), before);
  // Opened as the real run opens, and the lock only asked about.
  EXPECT_EQ(files_.Calls("open RW").size(), 3u);
  // The three opens belong to 764, 358 and 106, one for each candidate. No entry may start with
  // "lock": the dry run asks with a "test" call, and that for the chosen record alone.
  EXPECT_TRUE(files_.Calls("lock").empty());
  EXPECT_THAT(files_.Calls("test"),
              ::testing::ElementsAre("test exclusive /game/twdata.dat " +
                                     std::to_string(RecordOffset(106)) +
                                     "+126"));
  EXPECT_EQ(Writes(), 0);
  EXPECT_EQ(clock_.reads, 2);
}

TEST_F(PlacementTest, MissingFileIsAFailureOfItsOwnAndNothingIsMade) {
  // Leaves the fake file system without a file. Neither run may create one, and so the second
  // starts from the same state as the first.
  files_.files.clear();
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"/F250"}, {"--dry-run", "/F250"}}) {
    console_.stdout_bytes.clear();
    console_.stderr_bytes.clear();
    // 53, not the 1 of a universe with nothing left to pick.
    EXPECT_EQ(Run(arguments), 53);
    EXPECT_EQ(Report(),
              "Opening Twdata.Dat for input/output...\r\n"
              "\r\nFile not found in module RAMPARO  at address 0011:0016\r\n");
    EXPECT_TRUE(files_.files.empty());
    // The search for the name in any letter case goes through the directory, which has to be
    // closed again even though nothing was found.
    EXPECT_EQ(files_.open_directories, 0);
    EXPECT_EQ(console_.stderr_bytes,
              "ramparo: there is no twdata.dat (in any letter case) in /game; "
              "nothing was changed or created\n");
  }
}

TEST_F(PlacementTest, AFileThatIsNoLongerRegularIsToldByItsStep) {
  // Not regular at the open, or only by the time of the write-back, once
  // another program swapped it under the lock.
  const struct {
    const char* name;
    const char* turns_at;  ///< the call after which it is no regular file
    const char* told;
  } cases[] = {
      {"AtTheOpen", "opendir",
       "ramparo: cannot use /game/twdata.dat: it is not a regular file (a "
       "FIFO, a device or a socket)\n"},
      {"AtTheWriteBack", "lock exclusive",
       "ramparo: cannot write to /game/twdata.dat: it is not a regular file "
       "(a FIFO, a device or a socket); nothing was written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    console_.stderr_bytes.clear();
    files_.fault_hook = [this, &c](const std::string& call,
                                   const std::string&) {
      // Changes the file while the run is under way. With "opendir" it is no longer regular before
      // the data file is opened; with "lock exclusive" the search has already succeeded and the
      // write-back has to notice. Both end with 75, but the text names the step.
      if (call == c.turns_at) files_.files["/game/twdata.dat"].regular = false;
      return IoFault::kNone;
    };
    EXPECT_EQ(Run({"/F250"}), 75);
    EXPECT_EQ(console_.stderr_bytes, c.told);
    // SetUp replaces the file's bytes and not this flag, so it has to be put back by hand before
    // the next case.
    files_.files["/game/twdata.dat"].regular = true;
  }
}

// Sets the console up as a full terminal, where the screen and the key wait could come into play,
// and checks that --json leaves both unused for a success and for a failure.
TEST_F(PlacementTest, JsonReplacesTheScreenTextsAndTheKeyWait) {
  console_.stdout_console = true;
  console_.stdin_console = true;
  console_.has_screen = true;
  EXPECT_EQ(Run({"--json", "/F250"}), 0);
  EXPECT_EQ(console_.stdout_bytes,
            "{\"result\":\"done\",\"sector\":106,\"port\":31617,"
            "\"fighters\":214,\"owner\":-32768,\"limit\":250,"
            "\"before\":{\"fighters\":0,\"owner\":0,\"mode\":0},"
            "\"clock\":\"00:00:00.00\"}\n");
  EXPECT_TRUE(console_.screen_bytes.empty());
  console_.stdout_bytes.clear();
  files_.fault_hook = [](const std::string& call, const std::string&) {
    return call == "read" ? IoFault::kNotReady : IoFault::kNone;
  };
  // The earlier run has already filled 106, but that does not matter here: the read of 764, the
  // first draw, fails, and the object names that sector as the cause.
  EXPECT_EQ(Run({"--json", "/F250"}), 71);
  EXPECT_EQ(console_.stdout_bytes,
            "{\"result\":\"error\",\"error\":{\"number\":71,"
            "\"message\":\"Disk not ready\",\"address\":\"0011:0007\","
            "\"cause\":{\"operation\":\"read\",\"path\":\"/game/twdata.dat\","
            "\"sector\":764}},\"clock\":\"00:00:00.00\"}\n");
  EXPECT_EQ(console_.key_waits, 0);
  EXPECT_TRUE(console_.screen_bytes.empty());
}

TEST_F(PlacementTest, OutputLostToStandardOutputIsToldAndTheStatusStays) {
  // Whatever the OS calls error 5, its words are told.
  console_.stdout_error = 5;
  // The words for an error number differ between systems, so the expected text is put together
  // from the same description that the program prints.
  const OsErrorWords words = DescribeOsError(5);
  const std::string lost =
      "ramparo: the JSON result was lost: standard output could not be "
      "written: " + words.text + " (" + words.name + ")\n";
  // The status stays 0 because the record was saved; the lost output is told on standard error
  // alone.
  EXPECT_EQ(Run({"--json", "/F250"}), 0);
  EXPECT_EQ(console_.stderr_bytes, lost);
  EXPECT_EQ(universe::GetField(data(), 106, kFighterCountOffset), 214);

  // A failed run keeps its number, and its cause comes first.
  SetUp();
  console_.stderr_bytes.clear();
  const universe::Bytes before = data();
  files_.fault_hook = [](const std::string& call, const std::string&) {
    return call == "read" ? IoFault::kNotReady : IoFault::kNone;
  };
  EXPECT_EQ(Run({"--json", "/F250"}), 71);
  // The leading line break requires at least one line before the notice: the cause of the failed
  // run.
  EXPECT_THAT(console_.stderr_bytes, ::testing::EndsWith("\n" + lost));
  EXPECT_TRUE(data() == before);

  // The screen's text is lost the same way, and told as the report.
  SetUp();
  files_.fault_hook = nullptr;
  console_.stderr_bytes.clear();
  const std::string told = "standard output could not be written: " +
                           words.text + " (" + words.name + ")\n";
  EXPECT_EQ(Run({"/F250"}), 0);
  EXPECT_EQ(console_.stderr_bytes, "ramparo: the report was lost: " + told);
  EXPECT_EQ(universe::GetField(data(), 106, kFighterCountOffset), 214);

  // The help and the version give nothing else: their loss is a failure.
  for (const std::string what : {"help", "version"}) {
    console_.stderr_bytes.clear();
    EXPECT_NE(Run({"--" + what}), 0) << what;
    EXPECT_EQ(console_.stderr_bytes,
              "ramparo: the " + what + " was lost: " + told);
  }

  // A loss is not forgotten when a later write goes out: NO87's echo lost,
  // the report written after it.
  SetUp();
  console_.stderr_bytes.clear();
  // Lets one write fail and the later ones go out. The first is the echo of NO87, so the survey's
  // text arrives while the loss still has to be reported at the end.
  console_.stdout_failures = 1;
  env_["NO87"] = "coprocessor off";
  EXPECT_EQ(Run({"--survey"}), 0);
  EXPECT_THAT(console_.stdout_bytes, ::testing::HasSubstr("with a port"));
  EXPECT_EQ(console_.stderr_bytes, "ramparo: the report was lost: " + told);

  // Told last, after an undo's own words on standard error.
  SetUp();
  // NO87 would otherwise still be set and be echoed in the next two runs, since SetUp does not
  // touch the environment.
  env_.clear();
  // The first of the two runs gets a working output, as it just has to leave a journal line for
  // the undo to work from.
  console_.stdout_error = 0;
  EXPECT_EQ(Run({"--journal=/logs/j.log", "/F250"}), 0);
  // The journal's line says 214 fighters, and the record now says 7. The undo must not overwrite a
  // later change, so it refuses with status 1.
  universe::SetField(data(), 106, kFighterCountOffset, 7);  // the game's
  console_.stderr_bytes.clear();
  console_.stdout_error = 5;
  console_.stdout_failures = -1;
  EXPECT_EQ(Run({"--undo", "--journal=/logs/j.log"}), 1);
  EXPECT_THAT(console_.stderr_bytes,
              ::testing::StartsWith("ramparo: sector 106 has changed since"));
  EXPECT_THAT(console_.stderr_bytes,
              ::testing::EndsWith(
                  "before it\nramparo: the report was lost: " + told));
}

TEST_F(PlacementTest, RedirectedOutputStillClearsTheTerminal) {
  // Standard output to a file, and a controlling terminal: the terminal
  // is cleared and put back, and the text goes to the file.
  console_.has_screen = true;
  console_.stdout_console = false;
  EXPECT_EQ(Run({"/F250"}), 0);
  // ESC [2J is the terminal sequence that clears the whole screen; it has to go to the terminal
  // and not depend on where standard output leads.
  EXPECT_THAT(console_.screen_bytes, ::testing::HasSubstr("\x1B[2J"));
  EXPECT_THAT(console_.stdout_bytes, ::testing::EndsWith("Done! \r\n"));
}

TEST_F(PlacementTest, FailedCloseAfterTheSaveIsToldBesideTheResult) {
  files_.fault_hook = [this](const std::string& call, const std::string&) {
    // Closes succeed until a sync is in the log, so those of the rejected candidates pass and the
    // fault hits a close that follows the flush of the saved record.
    return call == "close" && !files_.Calls("sync").empty()
               ? IoFault::kDeviceError
               : IoFault::kNone;
  };
  // A close that fails after the flush does not undo the save, so the status is 0 and the normal
  // text is printed; the fault is told beside it.
  EXPECT_EQ(Run({"/F250"}), 0);
  EXPECT_TRUE(Report().ends_with("Done! \r\n"));
  EXPECT_EQ(console_.stderr_bytes,
            "ramparo: the record was saved, but closing /game/twdata.dat "
            "then failed: Device I/O error\n");
  EXPECT_EQ(universe::GetField(data(), 106, kFighterCountOffset), 214);

  // With --json it goes in the object instead.
  SetUp();
  // Needed for the hook, which is still installed: with the first run's sync left in the log, the
  // second run's very first close would fail, before anything was saved.
  files_.calls.clear();
  console_.stdout_bytes.clear();
  console_.stderr_bytes.clear();
  EXPECT_EQ(Run({"--json", "/F250"}), 0);
  EXPECT_EQ(console_.stdout_bytes,
            "{\"result\":\"done\",\"sector\":106,\"port\":31617,"
            "\"fighters\":214,\"owner\":-32768,\"limit\":250,"
            "\"before\":{\"fighters\":0,\"owner\":0,\"mode\":0},"
            "\"close_error\":{\"number\":57,\"message\":\"Device I/O error\","
            "\"address\":\"0011:000D\",\"cause\":{\"operation\":\"close\","
            "\"path\":\"/game/twdata.dat\"}},\"clock\":\"00:00:00.00\"}\n");
  EXPECT_EQ(console_.stderr_bytes, "");
}

TEST_F(PlacementTest, AnUndosFailedCloseAfterItsPutBackIsToldInItsJsonToo) {
  EXPECT_EQ(Run({"--journal=/logs/j.log", "/F250"}), 0);
  files_.fault_hook = [this](const std::string& call, const std::string& path) {
    // The log is not cleared after the first run, so the count takes in its syncs too. The path
    // keeps the journal's own closes out of it.
    return call == "close" && path == "/game/twdata.dat" &&
                   files_.Calls("sync").size() > 2
               ? IoFault::kDeviceError
               : IoFault::kNone;
  };
  console_.stdout_bytes.clear();
  EXPECT_EQ(Run({"--undo", "--json", "--journal=/logs/j.log"}), 0);
  EXPECT_THAT(console_.stdout_bytes,
              ::testing::StartsWith("{\"result\":\"undone\""));
  EXPECT_THAT(console_.stdout_bytes,
              ::testing::HasSubstr(",\"close_error\":{\"number\":57,"));
  // The undo has put back the count of 0 that the sector had before the first run, although the
  // close then failed.
  EXPECT_EQ(universe::GetField(data(), 106, kFighterCountOffset), 0);
}

TEST_F(PlacementTest, APutBackWhoseFlushFailsKeepsTheRunsLine) {
  // The change's flush fails, then the put-back's: the file reads as it
  // was, but a power cut may keep the change, so its line stays.
  files_.fault_hook = [this](const std::string& call, const std::string& path) {
    int syncs = 0;
    // Counts flushes of the data file and leaves out those of the journal, so that just the
    // change's flush and the put-back's are made to fail.
    for (const std::string& made : files_.Calls("sync"))
      syncs += made == "sync /game/twdata.dat";
    return call == "sync" && path == "/game/twdata.dat" && syncs <= 2
               ? IoFault::kDeviceError
               : IoFault::kNone;
  };
  const universe::Bytes before = data();
  EXPECT_EQ(Run({"--journal=/logs/j.log", "--json", "/F250"}), 57);
  // The put-back's write itself went through; it is its flush that failed. That is why the object
  // shows both put_back_failed and the old values under "now".
  EXPECT_EQ(data(), before);
  EXPECT_THAT(console_.stdout_bytes,
              ::testing::HasSubstr(
                  "\"put_back_failed\":true,\"now\":{\"fighters\":0,"
                  "\"owner\":0,\"mode\":0},\"journal_line_kept\":1,"
                  "\"clock\":\"00:00:00.00\"}"));
  // With the line still in the journal, a later undo can find the change should it turn out to
  // have reached the disk.
  const universe::Bytes& journal = files_.files["/logs/j.log"].data;
  EXPECT_THAT(std::string(journal.begin(), journal.end()),
              ::testing::HasSubstr("\"result\":\"done\",\"sector\":106"));
}

TEST_F(PlacementTest, TheLimitReadIsShownAndAnyTextPastItsNumberTold) {
  struct LimitCase {
    const char* argument;
    const char* limit;  ///< as the JSON gives it
    std::string note;   ///< standard error, "" for none
  };
  // The limit text holds at most four characters: of "2,500" it keeps "2,50" and the last 0 is
  // told as ignored. The number is then read up to the first character that does not fit, which
  // leaves 2. A percent sign ends a number as its type mark and earns no note.
  const LimitCase cases[] = {
      {"/F250", "250", ""},
      {"/F2.5", "2.5", ""},
      {"/F&HFF", "255", ""},
      {"/F1E3", "1000", ""},
      {"/F12%", "12", ""},
      {"/F25O", "25",
       "ramparo: the limit '25O' was read as 25; 'O' after the number was "
       "ignored\n"},
      {"/F2,500", "2",
       "ramparo: ignored after the limit: '0'\nramparo: the limit '2,50' was "
       "read as 2; ',50' after the number was ignored\n"},
      {"/FRY-R", "0",
       "ramparo: the limit 'RY-R' holds no number and was read as 0\n"},
  };
  // No SetUp is needed between the cases: these are dry runs, so sector 106 stays free and each
  // case draws the same plan.
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.argument);
    console_.stdout_bytes.clear();
    console_.stderr_bytes.clear();
    EXPECT_EQ(Run({"--dry-run", "--json", c.argument}), 0);
    // Anchored on both sides, so that a limit of 2 cannot pass for 2.5 or 25.
    EXPECT_THAT(console_.stdout_bytes,
                ::testing::HasSubstr(",\"limit\":" + std::string(c.limit) +
                                     ",\"before\""));
    // Then how to apply the dry run's plan.
    EXPECT_EQ(console_.stderr_bytes,
              c.note +
                  "ramparo: drawn at 00:00:00.00: apply this plan with "
                  "--clock=00:00:00.00\n");
    // The same notes, in the JSON.
    EXPECT_EQ(console_.stdout_bytes.find("\"notes\":[") != std::string::npos,
              !c.note.empty());
    // The screen is the classic one: the note goes to standard error alone.
    console_.stdout_bytes.clear();
    Run({"--dry-run", c.argument});
    EXPECT_EQ(console_.stdout_bytes.find("limit"), std::string::npos);
  }
  // The journal's line carries it too.
  EXPECT_EQ(Run({"--journal=/logs/j.log", "/F2.5"}), 0);
  const auto& line = files_.files["/logs/j.log"].data;
  EXPECT_THAT(std::string(line.begin(), line.end()),
              ::testing::HasSubstr("\"owner\":-32768,\"limit\":2.5,"));
}

TEST_F(PlacementTest, SurveyTellsPickableSectorsApartFromTiedOnes) {
  // Starts from a bare universe without the fixture's three sectors, so that the counts come from
  // the list below alone.
  data() = universe::MakeBareUniverse(13);
  struct Sector {
    int number;
    int16_t port, fighters, owner, mode;
  };
  for (const Sector& s : {
           // No fighters: one a run can pick, whatever owner and mode say.
           Sector{10, 500, 0, OwnerForPort(500), 1},
           Sector{20, 500, 7, OwnerForPort(500), 1},  // tied
           Sector{30, 500, 7, OwnerForPort(500), 2},  // not in toll mode
           Sector{40, 500, 7, OwnerForPort(499), 1},  // another owner
           Sector{50, 0, 7, OwnerForPort(0), 1},      // no port
           Sector{60, -3, 0, 0, 0},  // a negative PortNumber is a port
       }) {
    // The port and the count go in first, then the owner and the mode are set one by one to values
    // that SetSector takes no argument for.
    universe::SetSector(data(), s.number, s.port, s.fighters);
    universe::SetField(data(), s.number, kFighterOwnerOffset, s.owner);
    universe::SetField(data(), s.number, kFighterModeOffset, s.mode);
  }
  // Five sectors have a port: 10, 20, 30, 40 and 60. Of these, 10 and 60 have no fighters and
  // qualify, and 20 alone has fighters, the owner that fits its port and mode 1, so it is the one
  // tied.
  EXPECT_EQ(Run({"--survey", "--json"}), 0);
  EXPECT_EQ(console_.stdout_bytes,
            "{\"result\":\"survey\",\"file_found\":true,\"ports\":5,"
            "\"qualifying\":2,\"tied_to_port\":1}\n");
}

TEST_F(PlacementTest, No87ValueComesFirst) {
  env_["NO87"] = "  coprocessor off";
  // The value is printed before the command line is judged, so it appears even when the run ends
  // with status 2. Its leading blanks are dropped, and a value of blanks alone prints no line.
  EXPECT_EQ(Run({}), 2);
  EXPECT_EQ(console_.stdout_bytes,
            "coprocessor off\r\nInvalid command line parameters!\r\n");
  env_["NO87"] = "   ";
  console_.stdout_bytes.clear();
  EXPECT_EQ(Run({}), 2);
  EXPECT_EQ(console_.stdout_bytes, "Invalid command line parameters!\r\n");
  // A script reads standard output as one JSON object, and nothing else.
  env_["NO87"] = "coprocessor off";
  console_.stdout_bytes.clear();
  EXPECT_EQ(Run({"--json"}), 2);
  EXPECT_EQ(console_.stdout_bytes,
            "{\"result\":\"invalid-command-line\","
            "\"message\":\"give a limit such as /F250, or --fighters=N "
            "with --sector=N\"}\n");
}

}  // namespace
}  // namespace ramparo
