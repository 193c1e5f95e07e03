// Names as the tool's messages print them and as JSON carries them: a
// name may hold any byte, and every form must read back to the same bytes.
#include "tool/report/printable_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tool/journal/journal_format.h"
#include "tool/report/json_text.h"

namespace ramparo {
namespace {

struct NameCase {
  const char* name;
  std::string bytes;
  /// In a message, and in JSON (quotes left out).
  std::string printed;
  std::string json;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

const NameCase kNameCases[] = {
    {"Plain", "/srv/tw 2/it's", "/srv/tw 2/it's", "/srv/tw 2/it's"},
    {"Utf8", "/srv/caf\xc3\xa9/\xe4\xb8\xad", "/srv/caf\xc3\xa9/\xe4\xb8\xad",
     "/srv/caf\xc3\xa9/\xe4\xb8\xad"},
    {"EscBelCr", "game\x1b]0;OWNED\a\x1b[2J\rX",
     "$'game\\033]0;OWNED\\a\\033[2J\\rX'",
     "game\\u001b]0;OWNED\\u0007\\u001b[2J\\rX"},
    {"LineEndQuoteAndBackslash", "a\nb'c\\d", "$'a\\nb\\'c\\\\d'",
     "a\\nb'c\\\\d"},
    {"NamedControls", "\b\t\v\f", "$'\\b\\t\\v\\f'",
     "\\u0008\\t\\u000b\\u000c"},
    {"Del", "a\x7f", "$'a\\177'", "a\\u007f"},
    {"C1ByteAlone", "a\2332J", "$'a\\2332J'", "a\\udc9b2J"},
    {"C1InUtf8", "a\302\2332J", "$'a\\302\\2332J'", "a\\u009b2J"},
    {"InvalidUtf8", "caf\xe9 \xc3\xa9", "$'caf\\351 \xc3\xa9'",
     "caf\\udce9 \xc3\xa9"},
    {"CutShortUtf8", "\xe4\xb8", "$'\\344\\270'", "\\udce4\\udcb8"},
    {"Surrogate", "\xed\xb2\x80", "$'\\355\\262\\200'",
     "\\udced\\udcb2\\udc80"},
    {"Overlong", "\xc0\xaf", "$'\\300\\257'", "\\udcc0\\udcaf"},
};

class NameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameTest, PrintsQuotedWhereNotPrintableAndReadsBackFromJson) {
  const NameCase& c = GetParam();
  EXPECT_EQ(PrintableName(c.bytes), c.printed);
  EXPECT_EQ(QuotedArgument(c.bytes),
            c.printed.starts_with("$'") ? c.printed : "'" + c.printed + "'");
  EXPECT_EQ(JsonString(c.bytes), "\"" + c.json + "\"");

  // Through a journal line of today's and back.
  JournalEntry entry;
  entry.line = 1;
  entry.time = "t";
  entry.file = c.bytes;
  entry.sector = 5;
  entry.port = 7;
  entry.after = {5, OwnerForPort(7), 1};
  const JournalLineRead read = ReadJournalLine(WriteJournalLine(entry), true);
  ASSERT_EQ(read.kind, JournalLineRead::Kind::kEntry) << read.problem;
  EXPECT_EQ(read.entry.file, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameTest, ::testing::ValuesIn(kNameCases),
    [](const ::testing::TestParamInfo<NameCase>& param_info) {
      return std::string(param_info.param.name);
    });

/// A journal line whose "file" is the JSON string `file`, with its own
/// "line" or, as the unnumbered format has them, without one.
std::string LineNaming(const std::string& file, bool numbered) {
  return "{\"time\":\"t\",\"file\":\"" + file + "\"" +
         (numbered ? ",\"line\":2" : "") +
         ",\"result\":\"done\",\"sector\":5,\"port\":7,\"before\":{"
         "\"fighters\":0,\"owner\":0,\"mode\":0},\"after\":{\"fighters\":5,"
         "\"owner\":1158,\"mode\":1}}";
}

struct ForeignCase {
  const char* name;
  /// "file" as another JSON writer, or the unnumbered format, wrote it.
  std::string json;
  bool numbered;
  std::string bytes;
};

void PrintTo(const ForeignCase& c, std::ostream* out) { *out << c.name; }

const ForeignCase kForeignCases[] = {
    {"EscapedLatin", "/tw/caf\\u00e9", true, "/tw/caf\xc3\xa9"},
    {"EscapedHan", "/tw/\\u4e2d", true, "/tw/\xe4\xb8\xad"},
    {"EscapedPair", "/tw/\\ud83d\\ude00", true, "/tw/\xf0\x9f\x98\x80"},
    {"EscapedByte", "/tw/\\udce9", true, "/tw/\xe9"},
    {"LoneHighSurrogate", "/tw/\\ud83d\\u0041", true, "/tw/\357\277\275A"},
    {"LoneLowSurrogate", "/tw/\\udc41", true, "/tw/\xef\xbf\xbd"},
    // The unnumbered format wrote each byte above ASCII as its own escape.
    {"UnnumberedFormat", "/tw/caf\\u00c3\\u00a9", false, "/tw/caf\xc3\xa9"},
    {"UnnumberedFormatByte", "/tw/caf\\u00e9", false, "/tw/caf\xe9"},
};

class ForeignLineTest : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignLineTest, NamesItsFileInTheBytesMeant) {
  const ForeignCase& c = GetParam();
  const JournalLineRead read =
      ReadJournalLine(LineNaming(c.json, c.numbered), true);
  ASSERT_EQ(read.kind, JournalLineRead::Kind::kEntry) << read.problem;
  EXPECT_EQ(read.entry.file, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ForeignLineTest, ::testing::ValuesIn(kForeignCases),
    [](const ::testing::TestParamInfo<ForeignCase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace ramparo
