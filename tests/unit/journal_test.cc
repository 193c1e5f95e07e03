#include "tool/journal.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace ramparo {
namespace {

/// A run's line for sector `sector` of `file`, as the tool writes it.
std::string Done(int sector, int fighters, const std::string& file = "/tw/d") {
  return "{\"time\":\"2026-12-22T00:00:00.00Z\",\"file\":\"" + file +
         "\",\"result\":\"done\",\"sector\":" + std::to_string(sector) +
         ",\"port\":7,\"fighters\":" + std::to_string(fighters) +
         ",\"owner\":1158,\"before\":{\"fighters\":0,\"owner\":0,\"mode\":0},"
         "\"after\":{\"fighters\":" +
         std::to_string(fighters) + ",\"owner\":1158,\"mode\":1}}\n";
}

/// An undo's line for the change at `line`.
std::string Undone(int line, int sector, const std::string& file = "/tw/d") {
  return "{\"time\":\"2026-12-22T00:00:01.00Z\",\"file\":\"" + file +
         "\",\"result\":\"undone\",\"undoes\":" + std::to_string(line) +
         ",\"sector\":" + std::to_string(sector) +
         ",\"port\":7,\"before\":{\"fighters\":5,\"owner\":1158,\"mode\":1},"
         "\"after\":{\"fighters\":0,\"owner\":0,\"mode\":0}}\n";
}

struct TextCase {
  const char* name;
  std::string text;
  /// The damaged line, or 0 for a journal read whole.
  int damaged_line;
  std::string problem;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

const TextCase kTextCases[] = {
    {"Empty", "", 0, ""},
    {"RunsAndUndos", Done(5, 5) + Done(9, 5) + Undone(2, 9), 0, ""},
    {"EscapedPath", Done(5, 5, "C:\\\\TW\\u00e9\\\\d"), 0, ""},
    {"LineWithoutItsEnd", Done(5, 5) + Done(6, 5).substr(0, 30), 2,
     "it was cut short"},
    {"WholeLineWithoutItsEnd",
     Done(5, 5).substr(0, Done(5, 5).size() - 1), 1, "it was cut short"},
    {"EmptyLineBetween", Done(5, 5) + "\n" + Done(6, 5), 2,
     "it is not a JSON object"},
    {"TwoObjectsOnALine", Done(5, 5).substr(0, Done(5, 5).size() - 1) +
                              Done(6, 5), 1, "it is not a JSON object"},
    {"FractionalNumber", "{\"sector\":1.5}\n", 1, "it is not a JSON object"},
    {"UnknownResult",
     "{\"result\":\"placed\",\"file\":\"/tw/d\"}\n", 1,
     "it has no \"result\" of \"done\" or \"undone\""},
    {"SectorOutOfRange",
     "{\"result\":\"done\",\"file\":\"/tw/d\",\"time\":\"t\",\"sector\":"
     "1001}\n",
     1, "it has no \"sector\" from 1 to 1000"},
    {"FieldBeyondSixteenBits",
     Done(5, 5).replace(Done(5, 5).find("\"owner\":1158,\"mode\":1"), 12,
                        "\"owner\":70000"),
     1, "it has no \"before\" and \"after\" with fighters, owner and mode"},
    {"UndoOfALaterLine", Done(5, 5) + Undone(3, 5), 2,
     "it has no \"undoes\" of an earlier line"},
    {"UndoOfAnotherSector", Done(5, 5) + Undone(1, 6), 2,
     "its \"undoes\" names no change of the same record"},
    {"UndoOfAnUndo", Done(5, 5) + Undone(1, 5) + Undone(2, 5), 3,
     "its \"undoes\" names no change of the same record"},
};

class JournalTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(JournalTextTest, EveryLineIsAnEntryOrTheFirstThatIsNotIsNamed) {
  const TextCase& c = GetParam();
  const JournalContents contents = ReadJournalText(c.text);
  if (c.damaged_line == 0) {
    EXPECT_FALSE(contents.damage) << contents.damage->problem;
    return;
  }
  ASSERT_TRUE(contents.damage);
  EXPECT_EQ(contents.damage->line, c.damaged_line);
  EXPECT_EQ(contents.damage->problem, c.problem);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, JournalTextTest, ::testing::ValuesIn(kTextCases),
    [](const ::testing::TestParamInfo<TextCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(JournalTextTest, EntriesKeepWhatTheLinesSay) {
  const JournalContents contents =
      ReadJournalText(Done(5, 5, "C:\\\\TW\\u00e9") + Undone(1, 5, "C:\\\\TW\\u00e9"));
  ASSERT_EQ(contents.entries.size(), 2u);
  const JournalEntry& run = contents.entries[0];
  EXPECT_EQ(run.line, 1);
  EXPECT_FALSE(run.undo);
  EXPECT_EQ(run.file, "C:\\TW\xe9");
  EXPECT_EQ(run.sector, 5);
  EXPECT_EQ(run.port, 7);
  EXPECT_EQ(run.before, (FighterFields{0, 0, 0}));
  EXPECT_EQ(run.after, (FighterFields{5, 1158, 1}));
  EXPECT_TRUE(contents.entries[1].undo);
  EXPECT_EQ(contents.entries[1].undoes, 1);
}

TEST(JournalTextTest, TheNextUndoTakesTheNewestChangeOfThisFileNotUndone) {
  // Lines: 1 run of d, 2 run of e, 3 run of d, 4 undo of 3, 5 run of d.
  const std::string text = Done(1, 5) + Done(2, 5, "/tw/e") + Done(3, 5) +
                           Undone(3, 3) + Done(4, 5);
  const JournalContents contents = ReadJournalText(text);
  ASSERT_FALSE(contents.damage);
  const JournalEntry* next = NewestChangeNotUndone(contents, "/tw/d");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->line, 5);
  // With 5 undone too, line 3 is done with, so line 1 is next.
  const JournalContents later = ReadJournalText(text + Undone(5, 4));
  next = NewestChangeNotUndone(later, "/tw/d");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->line, 1);
  const JournalContents last = ReadJournalText(text + Undone(5, 4) + Undone(1, 1));
  EXPECT_EQ(NewestChangeNotUndone(last, "/tw/d"), nullptr);
  EXPECT_EQ(NewestChangeNotUndone(last, "/tw/e")->line, 2);
  EXPECT_EQ(NewestChangeNotUndone(last, "/tw/f"), nullptr);
}

}  // namespace
}  // namespace ramparo
