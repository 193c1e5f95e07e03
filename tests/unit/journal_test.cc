// The journal's lines and the search of the undo: what a line says, what
// the next undo takes, which lines are passed over and which stop it, and
// the numbers the appended lines get.
#include "tool/journal/journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "tool/journal/change_search.h"
#include "tool/journal/journal_format.h"
#include "tool/journal/undo_table.h"
#include "support/sector_file_errors.h"

namespace ramparo {
namespace {

// Tests the undo journal in three layers: single lines written and read back, the search from the
// newest line for a change that can still be undone, and the appending of numbered lines,
// including appends that fail. Entries are built by Change and its counterpart Settles, turned
// into text, and put straight into a fake file system, where a Journal then opens them. The tables
// hold one situation per row and drive the parameterized tests that follow them. The append tests
// use the fake's fault hook to break a chosen call and then look at what is left in the journal.
constexpr char kJournal[] = "/logs/changes.log";

JournalEntry Change(int line, int sector, const std::string& file = "/tw/d") {
  JournalEntry entry;
  entry.line = line;
  entry.time = "2026-12-22T03:04:05.06Z";
  entry.file = file;
  entry.identity = file == "/tw/d" ? "7:42" : "7:43";
  entry.sector = sector;
  entry.port = 7;
  entry.before = {0, 0, 0};
  entry.after = {5, 1158, 1};
  return entry;
}

JournalEntry Settles(int line, int undoes, int sector,
                     const std::string& file = "/tw/d") {
  JournalEntry entry = Change(line, sector, file);
  entry.settled = UndoRuleNamed("undone");
  entry.undoes = undoes;
  entry.before = {5, 1158, 1};
  entry.after = {0, 0, 0};
  return entry;
}

// WriteJournalLine leaves out the line feed, so whole journals are put together from this.
std::string Text(const JournalEntry& entry) {
  return WriteJournalLine(entry) + "\n";
}

TEST(JournalFormatTest, ALineSaysWhatTheRunChangedAndReadsBackTheSame) {
  JournalEntry change = Change(3, 500, "C:\\TW\xe9\\twdata.dat");
  change.port = 31617;
  change.after = {214, -32768, 1};
  EXPECT_EQ(WriteJournalLine(change),
            "{\"time\":\"2026-12-22T03:04:05.06Z\",\"file\":\"C:\\\\TW\\udce9"
            "\\\\twdata.dat\",\"identity\":\"7:43\",\"line\":3,\"result\":"
            "\"done\",\"sector\":500,\"port\":31617,\"fighters\":214,"
            "\"owner\":-32768,\"before\":{\"fighters\":0,\"owner\":0,\"mode\":"
            "0},\"after\":{\"fighters\":214,\"owner\":-32768,\"mode\":1}}");
  // A run's change, then a line for each of the undo's rules.
  std::vector<const UndoRule*> kinds = {nullptr};
  for (const UndoRule& rule : UndoRules()) kinds.push_back(&rule);
  for (const UndoRule* kind : kinds) {
    JournalEntry entry = kind == nullptr ? change : Settles(9, 3, 500);
    entry.settled = kind;
    SCOPED_TRACE(kind == nullptr ? "done" : kind->result);
    const JournalLineRead read = ReadJournalLine(WriteJournalLine(entry), true);
    ASSERT_EQ(read.kind, JournalLineRead::Kind::kEntry) << read.problem;
    EXPECT_EQ(read.entry.settled, kind);
    EXPECT_EQ(read.entry.line, entry.line);
    EXPECT_EQ(read.entry.format, kWrittenFormat);
    EXPECT_EQ(read.entry.time, entry.time);
    EXPECT_EQ(read.entry.file, entry.file);
    EXPECT_EQ(read.entry.identity, entry.identity);
    EXPECT_EQ(read.entry.sector, entry.sector);
    EXPECT_EQ(read.entry.port, entry.port);
    EXPECT_EQ(read.entry.before, entry.before);
    EXPECT_EQ(read.entry.after, entry.after);
    EXPECT_EQ(read.entry.undoes, entry.undoes);
  }
}

TEST(JournalFormatTest, ARunsLineTellsItsClockAndReadsBackWithOrWithoutIt) {
  JournalEntry change = Change(3, 500);
  change.port = 31617;
  change.after = {214, -32768, 1};
  const std::string without = WriteJournalLine(change);
  change.draw_times = DrawTimes{{13, 45, 27, 68}, LocalTime{13, 45, 27, 68}};
  const std::string same = WriteJournalLine(change);
  change.draw_times->count = LocalTime{13, 45, 27, 69};
  const std::string both = WriteJournalLine(change);
  // After the limit's place, before "before"; the count's only where it
  // differs.
  EXPECT_THAT(same, ::testing::HasSubstr(
                        "\"owner\":-32768,\"clock\":\"13:45:27.68\","
                        "\"before\""));
  EXPECT_THAT(both, ::testing::HasSubstr(
                        "\"clock\":\"13:45:27.68\",\"count_clock\":"
                        "\"13:45:27.69\",\"before\""));
  EXPECT_EQ(without.find("clock"), std::string::npos);
  for (const std::string& line : {without, same, both}) {
    SCOPED_TRACE(line);
    const JournalLineRead read = ReadJournalLine(line, true);
    ASSERT_EQ(read.kind, JournalLineRead::Kind::kEntry) << read.problem;
    EXPECT_EQ(read.entry.after, change.after);
  }
}

TEST(JournalFormatTest, ALineWithoutALineKeyIsOfTheUnnumberedFormat) {
  const JournalLineRead read = ReadJournalLine(
      "{\"time\":\"t\",\"file\":\"/tw/d\",\"result\":\"undone\",\"undoes\":1,"
      "\"sector\":5,\"port\":7,\"before\":{\"fighters\":5,\"owner\":1158,"
      "\"mode\":1},\"after\":{\"fighters\":0,\"owner\":0,\"mode\":0}}",
      true);
  ASSERT_EQ(read.kind, JournalLineRead::Kind::kEntry) << read.problem;
  EXPECT_EQ(read.entry.format, JournalFormat::kUnnumbered);
  EXPECT_EQ(read.entry.line, 0);
  EXPECT_EQ(read.entry.identity, "");
  EXPECT_EQ(read.entry.undoes, 1);
}

TEST(JournalFormatTest, AFileIndexOfZeroNamesNoFile) {
  // As some network shares give every file: no two files would differ.
  EXPECT_EQ(IdentityText(FileIdentity{7, 0}), "");
  EXPECT_EQ(IdentityText(FileIdentity{7, 42}), "7:42");
  JournalEntry entry = Change(1, 1);
  entry.identity = IdentityText(FileIdentity{7, 0});
  // With no identity the key is left out altogether, not written as an empty text.
  EXPECT_EQ(WriteJournalLine(entry).find("identity"), std::string::npos);
}

/// A line names a file of another path by its identity only where the
/// birth times agree too: a file number given again to a file made later
/// names another file. A line without a birth time, as older lines are,
/// still reads, and is found by its path.
TEST(JournalFormatTest, AnIdentityAgreesOnlyWithItsBirthTime) {
  EXPECT_EQ(IdentityText(FileIdentity{7, 42, 1700000000123456789u}),
            "7:42:1700000000123456789");
  const JournalledFile file{"/b/twdata.dat",
                            IdentityText(FileIdentity{7, 42, 200})};
  struct Case {
    const char* path;
    const char* identity;
    bool named;
  };
  for (const Case& c : {
           Case{"/a/twdata.dat", "7:42:200", true},
           Case{"/a/twdata.dat", "7:42:100", false},
           Case{"/a/twdata.dat", "7:42", false},
           Case{"/b/twdata.dat", "7:42", true},
           Case{"/b/twdata.dat", "", true},
       }) {
    EXPECT_EQ(file.IsNamedBy(c.path, c.identity), c.named)
        << c.path << " " << c.identity;
  }
  JournalEntry entry = Change(1, 1);
  entry.identity = "7:42";
  const JournalLineRead read = ReadJournalLine(WriteJournalLine(entry), true);
  ASSERT_EQ(read.kind, JournalLineRead::Kind::kEntry);
  EXPECT_EQ(read.entry.identity, "7:42");
}

// One line of text and how it must be read. `has_end` says whether a line feed followed it in the
// file; `problem` is compared for damaged lines only.
struct LineCase {
  const char* name;
  std::string text;
  bool has_end;
  JournalLineRead::Kind kind;
  std::string problem;
};

// Lets gtest print a row by its name and not as raw bytes; the other tables have the same.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

// The sound line that most rows bend in one place. It must be defined before the tables, as
// namespace-scope objects in a file are initialized from top to bottom.
const std::string kWhole = WriteJournalLine(Change(4, 5));

// Replaces the first match, and throws if `from` is not in the text, so a row cannot silently test
// an unchanged line. In kWhole, owner 1158 followed directly by the mode first occurs in "after",
// because the outer owner is followed by "before".
std::string With(std::string text, const std::string& from,
                 const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

const LineCase kLineCases[] = {
    {"Whole", kWhole, true, JournalLineRead::Kind::kEntry, ""},
    {"WithACarriageReturn", kWhole + "\r", true, JournalLineRead::Kind::kEntry,
     ""},
    // As an editor on Windows saves the file.
    {"AfterAByteOrderMark", "\xEF\xBB\xBF" + kWhole, true,
     JournalLineRead::Kind::kEntry, ""},
    {"Empty", "", true, JournalLineRead::Kind::kBlank, ""},
    {"BlanksOnly", " \t\r", true, JournalLineRead::Kind::kBlank, ""},
    // Never a change that reached the file: a line goes in whole first.
    {"WholeButWithoutItsEnd", kWhole, false, JournalLineRead::Kind::kCutShort,
     ""},
    {"StopsInsideItsObject", kWhole.substr(0, 60), true,
     JournalLineRead::Kind::kCutShort, ""},
    {"StopsInsideAWord", "{\"a\":tr", true, JournalLineRead::Kind::kCutShort,
     ""},
    {"ZerosACrashLeft", std::string(40, '\0'), true,
     JournalLineRead::Kind::kCutShort, ""},
    {"KeysWrittenWithEscapes",
     With(With(kWhole, "\"file\"", "\"f\\u0069le\""), "\"mode\":1",
          "\"m\\u006fde\":1"),
     true, JournalLineRead::Kind::kEntry, ""},
    // Every raw byte below 0x20 in a string is damage; DEL is a byte.
    {"AControlByteInsideAText", With(kWhole, "T03:", "\tT03:"), true,
     JournalLineRead::Kind::kDamaged, "it is not a JSON object"},
    {"TheLastControlByteInsideAText", With(kWhole, "/tw/d", "/tw/\x1f" "d"),
     true, JournalLineRead::Kind::kDamaged, "it is not a JSON object"},
    {"ADeleteByteInsideAText", With(kWhole, "/tw/d", "/tw/\x7f" "d"), true,
     JournalLineRead::Kind::kEntry, ""},
    // The line's first device sector lost, a later one kept.
    {"ZerosBeforeTheRestOfALine", std::string(40, '\0') + kWhole.substr(40),
     true, JournalLineRead::Kind::kCutShort, ""},
    {"NoJsonObject", "hello", true, JournalLineRead::Kind::kDamaged,
     "it is not a JSON object"},
    {"TwoObjectsOnALine", kWhole + kWhole, true,
     JournalLineRead::Kind::kDamaged, "it is not a JSON object"},
    {"UnknownResult", With(kWhole, "\"done\"", "\"placed\""), true,
     JournalLineRead::Kind::kDamaged,
     "it has no \"result\" of \"done\", \"undone\", \"undone-torn\", "
     "\"already-as-before\" or \"not-undone\""},
    {"SectorOutOfRange", With(kWhole, "\"sector\":5", "\"sector\":1001"), true,
     JournalLineRead::Kind::kDamaged, "it has no \"sector\" from 1 to 1000"},
    {"SectorWithAFraction", With(kWhole, "\"sector\":5", "\"sector\":5.0"),
     true, JournalLineRead::Kind::kDamaged,
     "it has no \"sector\" from 1 to 1000"},
    // Never wrapped round to a sector that fits.
    {"SectorPastSixtyFourBits",
     With(kWhole, "\"sector\":5", "\"sector\":18446744073709551621"), true,
     JournalLineRead::Kind::kDamaged, "it has no \"sector\" from 1 to 1000"},
    {"FieldBeyondSixteenBits",
     With(kWhole, "\"owner\":1158,\"mode\":1", "\"owner\":70000,\"mode\":1"),
     true, JournalLineRead::Kind::kDamaged,
     "it has no \"before\" and \"after\" with fighters, owner and mode"},
    // What no run of the tool's writes: a line to make an undo write
    // what another user chose.
    {"AfterOfAnotherOwner",
     With(kWhole, "\"owner\":1158,\"mode\":1}", "\"owner\":-1,\"mode\":1}"),
     true, JournalLineRead::Kind::kDamaged,
     "its \"after\" is no fighters tied to its port 7 (owner 1158, mode 1)"},
    {"AfterInAnotherMode",
     With(kWhole, "\"owner\":1158,\"mode\":1}", "\"owner\":1158,\"mode\":7}"),
     true, JournalLineRead::Kind::kDamaged,
     "its \"after\" is no fighters tied to its port 7 (owner 1158, mode 1)"},
    {"LineNumberNotANumber", With(kWhole, "\"line\":4", "\"line\":\"4\""), true,
     JournalLineRead::Kind::kDamaged, "its \"line\" is not a line number"},
    {"LineNumberZero", With(kWhole, "\"line\":4", "\"line\":0"), true,
     JournalLineRead::Kind::kDamaged, "its \"line\" is not a line number"},
    {"LineNumberPastThirtyOneBits",
     With(kWhole, "\"line\":4", "\"line\":2147483648"), true,
     JournalLineRead::Kind::kDamaged, "its \"line\" is not a line number"},
    {"LineNumberOne", With(kWhole, "\"line\":4", "\"line\":1"), true,
     JournalLineRead::Kind::kEntry, ""},
    {"UndoOfALaterLine", WriteJournalLine(Settles(4, 4, 5)), true,
     JournalLineRead::Kind::kDamaged,
     "it has no \"undoes\" of an earlier line"},
    // A run only changes a record with no fighters; a settling line's
    // "before" is the record as the undo found it, any fighters at all.
    {"ChangeOfARecordWithFighters",
     With(kWhole, "\"before\":{\"fighters\":0", "\"before\":{\"fighters\":12345"),
     true, JournalLineRead::Kind::kDamaged,
     "its \"before\" has fighters 12345, where a run only changes a record "
     "with none"},
    {"ChangeOfARecordWithNegativeFighters",
     With(kWhole, "\"before\":{\"fighters\":0", "\"before\":{\"fighters\":-1"),
     true, JournalLineRead::Kind::kDamaged,
     "its \"before\" has fighters -1, where a run only changes a record "
     "with none"},
    {"ChangeOfARecordOfAnyOwnerAndMode",
     With(kWhole, "\"before\":{\"fighters\":0,\"owner\":0,\"mode\":0}",
          "\"before\":{\"fighters\":0,\"owner\":-32768,\"mode\":7}"),
     true, JournalLineRead::Kind::kEntry, ""},
    {"SettlingARecordWithFighters", WriteJournalLine(Settles(4, 3, 5)), true,
     JournalLineRead::Kind::kEntry, ""},
    // A key twice: which value was meant is not known.
    {"KeyTwice", With(kWhole, "\"sector\":5", "\"sector\":5,\"sector\":6"),
     true, JournalLineRead::Kind::kDamaged, "it gives \"sector\" twice"},
    {"KeyTwiceWithTheSameValue",
     With(kWhole, "\"sector\":5", "\"sector\":5,\"sector\":5"), true,
     JournalLineRead::Kind::kDamaged, "it gives \"sector\" twice"},
    {"KeyTwiceThatIsNotRead",
     With(kWhole, "\"port\"", "\"x\":1,\"x\":2,\"port\""), true,
     JournalLineRead::Kind::kDamaged, "it gives \"x\" twice"},
    {"KeyTwiceOnceWithAnEscape",
     With(kWhole, "\"sector\":5", "\"sector\":5,\"s\\u0065ctor\":6"), true,
     JournalLineRead::Kind::kDamaged, "it gives \"sector\" twice"},
    {"BeforeTwice",
     With(kWhole, "\"after\"", "\"before\":{\"fighters\":0,\"owner\":0,"
                                "\"mode\":0},\"after\""),
     true, JournalLineRead::Kind::kDamaged, "it gives \"before\" twice"},
    {"FieldTwiceInBefore",
     With(kWhole, "\"before\":{\"fighters\":0",
          "\"before\":{\"fighters\":7,\"fighters\":0"),
     true, JournalLineRead::Kind::kDamaged,
     "its \"before\" gives \"fighters\" twice"},
    {"FieldTwiceInAfter",
     With(kWhole, "\"mode\":1}", "\"mode\":1,\"mode\":1}"), true,
     JournalLineRead::Kind::kDamaged, "its \"after\" gives \"mode\" twice"},
    // The same key in "before" and in "after", or in both and the line, is
    // no key twice.
    {"SameKeysInEachObject", kWhole, true, JournalLineRead::Kind::kEntry, ""},
};

class JournalLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(JournalLineTest, IsAnEntryABlankALineCutShortOrDamage) {
  const LineCase& c = GetParam();
  const JournalLineRead read = ReadJournalLine(c.text, c.has_end);
  // The reader's reason is printed with a mismatch, to show why a line was turned down.
  EXPECT_EQ(read.kind, c.kind) << read.problem;
  if (c.kind == JournalLineRead::Kind::kDamaged) {
    EXPECT_EQ(read.problem, c.problem);
  }
}

// Row names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Lines, JournalLineTest, ::testing::ValuesIn(kLineCases),
    [](const ::testing::TestParamInfo<LineCase>& param_info) {
      return std::string(param_info.param.name);
    });

/// A journal in the fake file system, opened as an undo opens it.
class JournalFileTest : public ::testing::Test {
 protected:
  // Sets the file's bytes behind the journal's back. Even an empty text creates the entry, so the
  // journal then exists and is empty.
  void Write(const std::string& text) {
    files_.files[kJournal].data.assign(text.begin(), text.end());
  }
  std::string Read() {
    const auto& data = files_.files[kJournal].data;
    return std::string(data.begin(), data.end());
  }
  // Opens a fresh Journal over the current bytes for each search. Open(false) is enough for
  // reading; the tests that append use Open(true).
  ChangeSearch Search(const JournalledFile& file = {"/tw/d", "7:42"}) {
    Journal journal(files_, timer_, kJournal, {}, false);
    EXPECT_TRUE(journal.Open(false));
    return FindChangeToUndo(journal, file);
  }

  FakeFileSystem files_;
  FakeTimer timer_;
};

// A whole journal and what the search for "/tw/d" must make of it. `passed_over` lists the numbers
// of the lines skipped as cut short.
struct SearchCase {
  const char* name;
  std::string text;
  /// The line of the change the undo takes; 0 for none.
  int change;
  /// The damaged line and why; 0 for none.
  int damaged;
  std::string problem;
  std::vector<int> passed_over;
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

// Lines: 1 change of d, 2 of e, 3 of d, 4 settles 3, 5 of d.
const std::string kFive = Text(Change(1, 1)) + Text(Change(2, 2, "/tw/e")) +
                          Text(Change(3, 3)) + Text(Settles(4, 3, 3)) +
                          Text(Change(5, 4));

const SearchCase kSearchCases[] = {
    {"Empty", "", 0, 0, "", {}},
    {"TheNewestChangeOfTheFile", kFive, 5, 0, "", {}},
    {"ASettledChangeIsPassed", kFive + Text(Settles(6, 5, 4)), 1, 0, "", {}},
    {"EveryChangeSettled",
     kFive + Text(Settles(6, 5, 4)) + Text(Settles(7, 1, 1)), 0, 0, "", {}},
    {"AnotherFilesChangesAreNotThisOnes", Text(Change(1, 1, "/tw/e")), 0, 0,
     "", {}},
    {"BlankLinesAndCarriageReturns",
     "\n" + WriteJournalLine(Change(2, 1)) + "\r\n\n\n", 2, 0, "", {}},
    {"ALastLineCutShortIsPassedOver", kFive + kWhole.substr(0, 40), 5, 0, "",
     {6}},
    {"ALineCutShortThatALaterRunContinuedIsPassedOver",
     Text(Change(1, 1)) + kWhole.substr(0, 40) + "\n" + Text(Change(3, 2)) +
         Text(Settles(4, 3, 2)),
     1, 0, "", {2}},
    {"AnotherFilesDamageDoesNotBlock",
     Text(Change(1, 1)) +
         With(WriteJournalLine(Change(2, 2, "/tw/e")), "\"sector\":2",
              "\"sector\":0") +
         "\n",
     1, 0, "", {}},
    {"DamageWithoutAFileBlocks", Text(Change(1, 1)) + "hello\n", 0, 2,
     "it is not a JSON object", {}},
    {"ThisFilesDamageBlocks",
     Text(Change(1, 1)) +
         With(WriteJournalLine(Change(2, 2)), "\"port\":7", "\"port\":null") +
         "\n",
     0, 2, "it has no \"port\"", {}},
    {"DamageAboveTheChangeIsNotRead", "hello\n" + Text(Change(2, 1)), 2, 0, "",
     {}},
    {"ASettlementOfAnotherSector", Text(Change(1, 1)) + Text(Settles(2, 1, 9)),
     0, 2, "its \"undoes\" names no change of the same record", {}},
    {"ASettlementOfAnotherLine",
     Text(Change(1, 1)) + Text(Change(2, 1)) + Text(Settles(3, 1, 1)), 0, 3,
     "its \"undoes\" names no change of the same record", {}},
    {"ALineTooLongToHold",
     Text(Change(1, 1)) + "{\"x\":\"" + std::string(kLongestLine, 'x') +
         "\"}\n",
     0, 2, "it is longer than 16 KB, which no journal line is", {}},
};

class ChangeSearchTest : public JournalFileTest,
                         public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ChangeSearchTest, FindsTheNewestChangeNotSettled) {
  const SearchCase& c = GetParam();
  Write(c.text);
  const ChangeSearch search = Search();
  // 0 stands for no change and no damage, as in the table, since an absent result has no line to
  // read.
  EXPECT_EQ(search.change ? search.change->line : 0, c.change);
  EXPECT_EQ(search.damage ? search.damage->line : 0, c.damaged);
  if (search.damage) {
    EXPECT_EQ(search.damage->problem, c.problem);
  }
  EXPECT_EQ(search.passed_over, c.passed_over);
}

INSTANTIATE_TEST_SUITE_P(
    Journals, ChangeSearchTest, ::testing::ValuesIn(kSearchCases),
    [](const ::testing::TestParamInfo<SearchCase>& param_info) {
      return std::string(param_info.param.name);
    });

/// A journal of `changes` runs of sectors 1, 2, ..., from line `first`
/// on, and then an undo's line for each, newest first, as undos write
/// them. The undo of the run numbered `wrong` (if any) names the run below
/// it instead; the run numbered `elsewhere` (if any) is another file's.
struct RunsThenUndos {
  int changes;
  int first = 1;
  int wrong = 0;
  int elsewhere = 0;
  std::string Text() const {
    std::string text;
    for (int run = 1; run <= changes; ++run)
      text += ramparo::Text(Change(first + run - 1, 1 + run % 1000,
                                   run == elsewhere ? "/tw/e" : "/tw/d"));
    for (int run = changes; run >= 1; --run)
      text += ramparo::Text(Settles(first + 2 * changes - run,
                                    first + run - (run == wrong ? 2 : 1),
                                    1 + run % 1000));
    return text;
  }
};

constexpr int kPastTheHeld = static_cast<int>(kHeldSettlements) + 500;

TEST_F(JournalFileTest, UndoLinesPastTheHeldOnesArePairedByTheirBits) {
  // More undo lines wait for their change than are held whole.
  Write(RunsThenUndos{kPastTheHeld}.Text());
  ChangeSearch search = Search();
  EXPECT_FALSE(search.change);
  EXPECT_FALSE(search.damage);
  // A change left unsettled above them is found, however deep.
  Write(Text(Change(1, 9)) + RunsThenUndos{kPastTheHeld, 2}.Text());
  search = Search();
  ASSERT_TRUE(search.change);
  EXPECT_EQ(search.change->line, 1);
  EXPECT_FALSE(search.damage);
}

TEST_F(JournalFileTest, AnUndoLineKnownByItsBitThatNamesAnotherLineIsDamage) {
  // The undo of a run among the bits names the line below it: it settles
  // a line no higher than the one waiting before it.
  const int wrong = kPastTheHeld - 10;
  Write(RunsThenUndos{kPastTheHeld, 1, wrong}.Text());
  ChangeSearch search = Search();
  ASSERT_TRUE(search.damage);
  EXPECT_EQ(search.damage->problem,
            "its \"undoes\" names no change of the same record");
  EXPECT_EQ(search.damage->line, 2 * kPastTheHeld - wrong + 1);
  // The newest run is another file's: the undo line that names it is
  // found when this file's next change comes, read again from the end.
  Write(RunsThenUndos{kPastTheHeld, 1, 0, kPastTheHeld}.Text());
  search = Search();
  ASSERT_TRUE(search.damage);
  EXPECT_EQ(search.damage->line, kPastTheHeld + 1);
}

TEST_F(JournalFileTest, AChangeIsFoundByItsFilesPathOrItsIdentity) {
  // The same file reached through a link: another path, the same identity.
  Write(Text(Change(1, 1)) + Text(Change(2, 2, "/tw/e")));
  // The path differs but the identity is that of "/tw/d"; in the next search the path matches and
  // the identity does not. Either is enough, and with neither nothing is found.
  EXPECT_EQ(Search({"/srv/link/d", "7:42"}).change->line, 1);
  EXPECT_EQ(Search({"/tw/e", "9:9"}).change->line, 2);
  EXPECT_FALSE(Search({"/tw/f", "9:9"}).change);
}

TEST_F(JournalFileTest, UnnumberedLinesAreNumberedByCounting) {
  JournalEntry legacy = Change(0, 1);
  legacy.identity = "";
  Write(Text(Change(0, 1, "/tw/e")) + "\n" + Text(legacy));
  const ChangeSearch search = Search({"/tw/d", ""});
  ASSERT_TRUE(search.change);
  EXPECT_EQ(search.change->line, 3);
}

// A journal and the number its next line must get.
struct NumberCase {
  const char* name;
  std::string text;
  int next;
  /// Whether the new line must first end a line cut short.
  bool after_a_cut_line;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

const NumberCase kNumberCases[] = {
    {"AnEmptyJournal", "", 1, false},
    {"AfterANumberedLine", Text(Change(41, 1)), 42, false},
    // A line removed by hand leaves the numbers as they were written.
    {"TheNumberWrittenCountsNotThePlace",
     Text(Change(41, 1)) + Text(Change(43, 1)), 44, false},
    {"BlankLinesCount", Text(Change(41, 1)) + "\n\n", 44, false},
    {"ALineCutShortCounts", Text(Change(41, 1)) + kWhole.substr(0, 9), 43, true},
    {"UnnumberedLinesAreCounted",
     Text(Change(0, 1)) + Text(Change(0, 1)) + "\n", 4, false},
};

class NextLineTest : public JournalFileTest,
                     public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NextLineTest, TheAppendedLineCarriesItsNumber) {
  const NumberCase& c = GetParam();
  Write(c.text);
  Journal journal(files_, timer_, kJournal, {}, false);
  ASSERT_TRUE(journal.Open(true));
  journal.Append(Change(0, 9));
  const std::string added = Read().substr(c.text.size());
  EXPECT_EQ(added.substr(0, 1) == "\n", c.after_a_cut_line);
  const JournalLineRead read = ReadJournalLine(
      added.substr(c.after_a_cut_line ? 1 : 0,
                   added.size() - (c.after_a_cut_line ? 2 : 1)),
      true);
  ASSERT_EQ(read.kind, JournalLineRead::Kind::kEntry) << added;
  EXPECT_EQ(read.entry.line, c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Journals, NextLineTest, ::testing::ValuesIn(kNumberCases),
    [](const ::testing::TestParamInfo<NumberCase>& param_info) {
      return std::string(param_info.param.name);
    });

/// A journal on a file system without record locks is not used: two runs'
/// lines could cross. A dry run where only taking the lock tells (no OS
/// error, as on Windows) has not asked, and goes on.
TEST_F(JournalFileTest, ALockTheFileSystemDoesNotGiveEndsTheRun) {
  struct Case {
    bool rehearses;
    int32_t os_error;
    int error;
  };
  const Case cases[] = {
      {false, 37, 75}, {true, 37, 75}, {false, 0, 75}, {true, 0, 0}};
  for (const Case& c : cases) {
    const std::string text = Text(Change(1, 1));
    Write(text);
    files_.fault_hook = [&](const std::string& call, const std::string&) {
      return call == "lock exclusive" || call == "test exclusive"
                 ? IoStatus(IoFault::kNotSupported, c.os_error)
                 : IoStatus();
    };
    Journal journal(files_, timer_, kJournal, {}, c.rehearses);
    EXPECT_EQ(ErrorOf([&] { journal.Open(true); }), c.error)
        << c.rehearses << " " << c.os_error;
    EXPECT_EQ(Read(), text);
    files_.fault_hook = nullptr;
  }
}

/// Whatever read of the journal fails, the append ends before it writes:
/// what the journal ends with is not known. Each of the reads in turn, for
/// a journal of numbered lines and one of unnumbered (format 1) lines,
/// which are counted from the start.
TEST_F(JournalFileTest, AnyReadThatFailsEndsTheAppendBeforeItWrites) {
  std::string numberless;
  for (int i = 0; i < 70; ++i) numberless += Text(Change(0, 1));
  for (const std::string& text :
       {Text(Change(1, 1)) + Text(Change(2, 1)), numberless}) {
    int reads = 0;
    Write(text);
    {
      Journal counted(files_, timer_, kJournal, {}, false);
      ASSERT_TRUE(counted.Open(true));
      files_.fault_hook = [&](const std::string& call, const std::string&) {
        if (call == "read") ++reads;
        return IoStatus();
      };
      counted.Append(Change(0, 9));
    }
    ASSERT_GE(reads, 2);
    for (int failing = 1; failing <= reads; ++failing) {
      Write(text);
      Journal journal(files_, timer_, kJournal, {}, false);
      ASSERT_TRUE(journal.Open(true));
      int seen = 0;
      files_.fault_hook = [&](const std::string& call, const std::string&) {
        return call == "read" && ++seen == failing
                   ? IoStatus(IoFault::kDeviceError, 5)
                   : IoStatus();
      };
      EXPECT_EQ(ErrorOf([&] { journal.Append(Change(0, 9)); }), 57)
          << "read " << failing << " of " << reads;
      EXPECT_EQ(Read(), text) << "read " << failing << " of " << reads;
      files_.fault_hook = nullptr;
    }
  }
}

/// An append whose write or flush fails, and a cut-back that fails, whose
/// flush fails, or that works.
struct AppendFault {
  const char* name;
  std::string failing;  ///< the call that fails, the first time only
  /// The cut-back's call that fails: "truncate", its flush "sync", or "".
  std::string cut_back_failing;
  int error;
  bool line_left;
  /// Which of its calls fails, from 1; 0: every one.
  int nth = 0;
};

void PrintTo(const AppendFault& c, std::ostream* out) { *out << c.name; }

class AppendFaultTest : public JournalFileTest,
                        public ::testing::WithParamInterface<AppendFault> {};

TEST_P(AppendFaultTest, LeavesTheJournalAsItWasOrNamesTheLineLeft) {
  const AppendFault& c = GetParam();
  const std::string before = Text(Change(1, 1));
  Write(before);
  Journal journal(files_, timer_, kJournal, {}, false);
  ASSERT_TRUE(journal.Open(true));
  const std::size_t syncs = files_.Calls("sync").size();
  int calls = 0;
  files_.fault_hook = [&](const std::string& call, const std::string&) {
    const bool first = call != "sync" || files_.Calls("sync").size() == syncs + 1;
    const bool failing =
        call == c.failing && (c.nth == 0 ? first : ++calls == c.nth);
    if (failing) return IoStatus(IoFault::kDeviceError, 5);
    // The cut-back comes after the first failure.
    if (call == c.cut_back_failing)
      return IoStatus(IoFault::kDeviceError, 5);
    return IoStatus();
  };
  try {
    journal.Append(Change(0, 2));
    FAIL() << "the append succeeded";
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.error_number() & 0xFF, c.error);
    ASSERT_TRUE(failure.cause());
    const LineLeft& left = AftermathOf(failure).line_left;
    EXPECT_EQ(left.line, c.line_left ? 2 : 0);
    EXPECT_EQ(left.error.has_value(), c.line_left);
    // A cut whose flush failed is made, but may not last a power cut.
    EXPECT_EQ(left.cut_unflushed, c.cut_back_failing == "sync");
  }
  if (!c.line_left || c.cut_back_failing == "sync") {
    EXPECT_EQ(Read(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AppendFaultTest,
    ::testing::Values(
        AppendFault{"WriteFails", "write", "", 57, false},
        AppendFault{"FlushFails", "sync", "", 57, false},
        AppendFault{"FlushAndCutBackFail", "sync", "truncate", 57, true},
        AppendFault{"FlushAndTheCutsFlushFail", "sync", "sync", 57, true},
        // Before any byte is written: the read of the last line, then of
        // the last byte.
        AppendFault{"ReadOfTheLastLineFails", "read", "", 57, false, 1},
        AppendFault{"ReadOfTheLastByteFails", "read", "", 57, false, 2}),
    [](const ::testing::TestParamInfo<AppendFault>& param_info) {
      return std::string(param_info.param.name);
    });

TEST_F(JournalFileTest, ACutBackNeverTakesWhatAnotherWriterAddedAfterTheLine) {
  const std::string before = Text(Change(1, 1));
  Write(before);
  Journal journal(files_, timer_, kJournal, {}, false);
  ASSERT_TRUE(journal.Open(true));
  const std::string theirs = "written by a program that takes no lock\n";
  // By the time of the sync the new line is written. The hook adds the other program's text behind
  // it and then fails the flush, so the journal ends in our line followed by theirs.
  files_.fault_hook = [&](const std::string& call, const std::string&) {
    if (call != "sync") return IoStatus();
    auto& data = files_.files[kJournal].data;
    data.insert(data.end(), theirs.begin(), theirs.end());
    return IoStatus(IoFault::kDeviceError, 5);
  };
  try {
    journal.Append(Change(0, 2));
    FAIL() << "the append succeeded";
  } catch (const RunTimeError& failure) {
    ASSERT_TRUE(failure.cause());
    // Cutting back to the old length would remove their text too, so the line stays and is
    // reported as left.
    EXPECT_EQ(AftermathOf(failure).line_left.line, 2);
  }
  // Their text must still be whole and at the very end.
  EXPECT_TRUE(Read().ends_with(theirs)) << Read();
}

}  // namespace
}  // namespace ramparo
