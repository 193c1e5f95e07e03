// The start of a run as a user sees it: the command-line check, the
// start-up screen and its colours, the exit statuses, and the error report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/expected_output.h"
#include "e2e/pty_screen.h"
#include "e2e/real_faults.h"
#include "e2e/run_process.h"
#include "universe.h"

namespace ramparo::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// Holds no line ending: the redirected cases append "\r\n", while the screen tests compare it with
// a whole row and take its length as the width of the coloured run.
constexpr char kInvalidMessage[] = "Invalid command line parameters!";
/// The error report line; the address identifies the failing place.
constexpr char kReportPattern[] =
    "Path/File access error in module RAMPARO  at address "
    "[0-9A-F][0-9A-F][0-9A-F][0-9A-F]:[0-9A-F][0-9A-F][0-9A-F][0-9A-F]";

constexpr int kExitDone = 0;
constexpr int kExitNoSector = 1;

/// What standard error says beside "Invalid command line parameters!".
constexpr char kNoLimitWord[] =
    "ramparo: give a limit such as /F250, or --fighters=N with --sector=N";

/// A twdata.dat in `folder` whose one port has fighters: a run searches it
/// and gives up, with nothing to tell on standard error.
void GiveUpUniverse(const std::filesystem::path& folder) {
  universe::Bytes data = universe::MakeBareUniverse(3);
  universe::SetSector(data, 500, 12, 40);
  ASSERT_TRUE(universe::WriteFile((folder / "twdata.dat").string(), data));
}
constexpr int kExitInvalidCommandLine = 2;
constexpr int kExitPathFileAccessError = 75;

/// Names a parameterised test after its case.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param_info) {
  // GoogleTest accepts only letters, digits and underscores here and needs each name to be unique
  // within its suite, so new cases must be named accordingly.
  return param_info.param.name;
}

/// How the terminal is expected to hold the tool's colours.
enum class ColourForm { kIndexed, kRgb, kNone };

::testing::AssertionResult HasColour(const CellColour& colour, int pc,
                                     ColourForm form) {
  // Stays false unless a case below sets it, so a form added to the enum without a case of its own
  // fails the check.
  bool ok = false;
  switch (form) {
    case ColourForm::kIndexed:
      // The kind is tested first, so pc() is read only from an indexed colour. An RGB cell of the
      // very same shade still fails here: the form in which the colour was sent counts, not just
      // its look.
      ok = colour.kind == CellColour::Kind::kIndexed && colour.pc() == pc;
      break;
    case ColourForm::kRgb:
      ok = colour.kind == CellColour::Kind::kRgb &&
           colour.rgb == PcPaletteRgb(pc);
      break;
    case ColourForm::kNone:
      // With colours off the wanted number plays no part in the result; it only appears in the
      // failure text.
      ok = colour.is_default();
      break;
  }
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "colour is " << colour.Describe() << ", wanted pc " << pc
         << (form == ColourForm::kNone ? " shown as the default" : "");
}

/// Checks the cells of `row` from `first` to `last`: foreground `fg` on
/// background 0, blinking or not.
::testing::AssertionResult RunHasLook(const Screen& screen, int row, int first,
                                      int last, int fg, bool blink,
                                      ColourForm form) {
  // Rows and columns count from 1 and both ends are included. The first wrong cell ends the check,
  // so a failure names one column rather than a whole row; a range with `last` below `first`
  // succeeds without looking at a cell.
  for (int column = first; column <= last; ++column) {
    const ScreenCell cell = screen.Cell(row, column);
    auto fg_ok = HasColour(cell.foreground, fg, form);
    auto bg_ok = HasColour(cell.background, 0, form);
    if (!fg_ok || !bg_ok || cell.blink != blink)
      return ::testing::AssertionFailure()
             << "row " << row << " column " << column << ": foreground "
             << cell.foreground.Describe() << ", background "
             << cell.background.Describe() << ", blink " << cell.blink
             << "; wanted pc " << fg << " on pc 0, blink " << blink;
  }
  return ::testing::AssertionSuccess();
}

// Shared by the tests that redirect output as well as by those on a terminal; the latter use only
// its directories and call RunInPty themselves.
class StartupE2eTest : public E2eTest {
 protected:
  /// Standard input from /dev/null, standard output into a file outside
  /// the working directory.
  ProcessResult RunRedirected(const Command& command) {
    // The qualifier is needed: this member hides the free function of the same name, and an
    // unqualified call with two arguments would not compile.
    return e2e::RunRedirected(command, output_dir_.path());
  }

  // Kept apart from `scratch_` so that captured output and the strace log never count as files the
  // program made; the tests that expect `scratch_` to be empty depend on this.
  ScratchDirectory output_dir_;
};

struct RedirectedCase {
  const char* name;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> env;
  std::string expected_stdout;
  /// Standard error, when it is not the word for no limit at all.
  std::string expected_stderr = std::string(kNoLimitWord) + "\n";
};

/// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RedirectedCase& c, std::ostream* out) { *out << c.name; }

class InvalidCommandLineE2eTest
    : public StartupE2eTest,
      public ::testing::WithParamInterface<RedirectedCase> {};

TEST_P(InvalidCommandLineE2eTest, PrintsOnlyTheMessageAndTouchesNoFile) {
  Command command = Ramparo(GetParam().arguments);
  command.set_env = GetParam().env;
  const ProcessResult result = RunRedirected(command);
  EXPECT_EQ(result.status, ExitStatus::Exited(kExitInvalidCommandLine));
  EXPECT_EQ(result.stdout_bytes, GetParam().expected_stdout);
  // Standard error alone says what was missing.
  EXPECT_EQ(result.stderr_bytes, GetParam().expected_stderr);
  EXPECT_THAT(scratch_.Entries(), ::testing::IsEmpty());
}

const std::string kInvalidLine = std::string(kInvalidMessage) + "\r\n";
const std::string kPrefixApart =
    "ramparo: the limit '/F' has no number; write it without a blank: /F50\n";

INSTANTIATE_TEST_SUITE_P(
    Redirected, InvalidCommandLineE2eTest,
    ::testing::Values(
        RedirectedCase{"NoArgument", {}, {}, kInvalidLine},
        RedirectedCase{"PrefixOnly", {"/F"}, {}, kInvalidLine},
        // The number was typed, apart from its prefix.
        RedirectedCase{"BlankAfterPrefix", {"/F", "50"}, {}, kInvalidLine,
                       kPrefixApart},
        RedirectedCase{"BlankInsideOneArgument", {"/F 50"}, {}, kInvalidLine,
                       kPrefixApart},
        RedirectedCase{"No87ValueFirst", {}, {{"NO87", "hello"}},
                       "hello\r\n" + kInvalidLine},
        RedirectedCase{"No87LeadingBlanksDropped", {}, {{"NO87", "  hello"}},
                       "hello\r\n" + kInvalidLine},
        RedirectedCase{"No87OnlyBlanks", {}, {{"NO87", "   "}}, kInvalidLine},
        RedirectedCase{"No87Empty", {}, {{"NO87", ""}}, kInvalidLine}),
    CaseName<RedirectedCase>);

TEST_F(StartupE2eTest, HelpAndVersionPrintPlainTextAndExitZero) {
  struct Case {
    const char* argument;
    const char* expected_part;
  };
  // The expected version text ends in "\n" directly after the number, so a carriage return there
  // would fail, unlike in the other redirected output. For the help only the mention of "/F" is
  // fixed, which leaves its wording free to change.
  for (const Case& c : {Case{"--help", "/F"},
                        Case{"--version", "ramparo " RAMPARO_VERSION "\n"}}) {
    SCOPED_TRACE(c.argument);
    const ProcessResult result = RunRedirected(Ramparo({c.argument}));
    EXPECT_EQ(result.status, ExitStatus::Exited(kExitDone));
    EXPECT_THAT(result.stdout_bytes, HasSubstr(c.expected_part));
    EXPECT_THAT(result.stdout_bytes, Not(HasSubstr(kInvalidMessage)));
    EXPECT_THAT(result.stdout_bytes, Not(HasSubstr("\x1b")));
    EXPECT_THAT(scratch_.Entries(), ::testing::IsEmpty());
  }
}

TEST_F(StartupE2eTest, InvalidCommandLineBlinksLightRedOnAClearedScreen) {
  PtyOptions options;
  options.command = Ramparo();
  // Shown at start, then blanked by the first clear.
  options.command.set_env["NO87"] = "hello";
  const PtyResult result = RunInPty(options);
  EXPECT_EQ(result.status, ExitStatus::Exited(kExitInvalidCommandLine));
  const Screen& screen = result.screen;
  // The message has 32 characters, so columns 1 to 32 must blink in light red, and the blank check
  // further down starts at column 33 on row 1 and at column 1 on other rows.
  const int length = static_cast<int>(std::string(kInvalidMessage).size());
  EXPECT_EQ(screen.RowText(1), kInvalidMessage) << screen.Dump();
  EXPECT_TRUE(RunHasLook(screen, 1, 1, length, 12, true, ColourForm::kIndexed));
  // Standard error says what was missing, below the classic screen.
  EXPECT_EQ(screen.RowText(2), kNoLimitWord) << screen.Dump();
  // The rest of the screen, row 25 included, is blank and black.
  int stray = 0;
  for (int row = 1; row <= screen.rows(); ++row) {
    if (row == 2) continue;
    for (int column = row == 1 ? length + 1 : 1; column <= screen.columns();
         ++column) {
      const ScreenCell cell = screen.Cell(row, column);
      // The background must be indexed colour 0, set explicitly. A cell left in the terminal's
      // default colour counts as stray even if that default happens to look black.
      if (cell.character != U' ' ||
          !HasColour(cell.background, 0, ColourForm::kIndexed))
        ++stray;
    }
  }
  EXPECT_EQ(stray, 0) << screen.Dump();
  // Row 3, column 1 shows that the line from standard error was ended too, so whatever is written
  // next starts on a fresh line.
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_THAT(scratch_.Entries(), ::testing::IsEmpty());
}

TEST_F(StartupE2eTest, ShellPromptAfterTheRunHasTheTerminalsOwnColours) {
  PtyOptions options;
  options.command = Ramparo();
  options.prompt_after = "PROMPT$";
  const PtyResult result = RunInPty(options);
  EXPECT_EQ(result.status, ExitStatus::Exited(kExitInvalidCommandLine));
  const Screen& screen = result.screen;
  EXPECT_EQ(screen.RowText(1), kInvalidMessage);
  EXPECT_EQ(screen.RowText(2), kNoLimitWord);
  // Fatal, because the cell checks below mean something only if the prompt really stands on this
  // row; its seven characters fill columns 1 to 7.
  ASSERT_EQ(screen.RowText(3), "PROMPT$") << screen.Dump();
  for (int column = 1; column <= 7; ++column) {
    const ScreenCell cell = screen.Cell(3, column);
    EXPECT_TRUE(cell.foreground.is_default()) << cell.foreground.Describe();
    EXPECT_TRUE(cell.background.is_default()) << cell.background.Describe();
    EXPECT_FALSE(cell.blink) << "column " << column;
  }
}

/// Row 2: support notice, "|", author's notice, in 12, 8 and 13.
void ExpectNoticeLine(const Screen& screen, ColourForm form) {
  const std::string text = screen.RowText(2);
  const std::size_t bar = text.find('|');
  ASSERT_NE(bar, std::string::npos) << screen.Dump();
  // find() counts from 0 and the screen from 1, so a bar at index 10 stands in column 11. Columns
  // 1 to 10 are then wanted in 12, column 11 in 8, and column 12 to the end in 13; the blanks
  // beside the bar take the colour of their neighbours.
  const int column = static_cast<int>(bar) + 1;
  // Column 3 is the least that leaves room for one character and a blank before the bar. It also
  // keeps `bar - 1` below from wrapping around, so this check has to come first.
  ASSERT_GE(column, 3) << "the support notice is missing: " << text;
  ASSERT_LT(bar + 2, text.size()) << "the author's notice is missing: " << text;
  EXPECT_EQ(text.substr(bar - 1, 3), " | ");
  // The wording of the notices is not fixed here; each side only has to hold something other than
  // blanks.
  EXPECT_NE(text.substr(0, bar - 1).find_first_not_of(' '), std::string::npos);
  EXPECT_NE(text.substr(bar + 2).find_first_not_of(' '), std::string::npos);
  const int end = static_cast<int>(text.size());
  EXPECT_TRUE(RunHasLook(screen, 2, 1, column - 1, 12, false, form));
  EXPECT_TRUE(RunHasLook(screen, 2, column, column, 8, false, form));
  EXPECT_TRUE(RunHasLook(screen, 2, column + 1, end, 13, false, form));
}

void ExpectStartupScreen(const Screen& screen, ColourForm form) {
  // The trace adds the dump to each failure below, those inside ExpectNoticeLine included. A fatal
  // failure there leaves only that function, and rows 3 to 5 are still checked.
  SCOPED_TRACE(screen.Dump());
  const auto width = [](const char* text) {
    return static_cast<int>(std::string(text).size());
  };
  EXPECT_EQ(screen.RowText(1), kTitle);
  EXPECT_TRUE(RunHasLook(screen, 1, 1, width(kTitle), 12, false, form));
  ExpectNoticeLine(screen, form);
  EXPECT_EQ(screen.RowText(3), kDonation);
  EXPECT_TRUE(RunHasLook(screen, 3, 1, width(kDonation), 12, false, form));
  EXPECT_EQ(screen.RowText(4), "");
  EXPECT_EQ(screen.RowText(5), kOpening);
  EXPECT_TRUE(RunHasLook(screen, 5, 1, width(kOpening), 11, false, form));
  // The tool never sets a background: the whole screen stays black.
  int not_black = 0;
  for (int row = 1; row <= screen.rows(); ++row)
    for (int column = 1; column <= screen.columns(); ++column)
      if (!HasColour(screen.Cell(row, column).background, 0, form)) ++not_black;
  EXPECT_EQ(not_black, 0);
}

struct StartupCase {
  const char* name;
  std::map<std::string, std::string> env;
  ColourForm form;
};

/// Names the case in test listings instead of dumping its bytes.
void PrintTo(const StartupCase& c, std::ostream* out) { *out << c.name; }

class StartupScreenE2eTest : public E2eTest,
                             public ::testing::WithParamInterface<StartupCase> {
};

TEST_P(StartupScreenE2eTest, ShowsTheStartupLinesInTheirColours) {
  PtyOptions options;
  options.command = RamparoAtFrozenTime({"/F250"});
  options.command.set_env = GetParam().env;
  GiveUpUniverse(scratch_.path());
  const PtyResult result = RunInPty(options);
  // A universe without a port sector: the search gives up.
  EXPECT_EQ(result.status, ExitStatus::Exited(kExitNoSector));
  ExpectStartupScreen(result.screen, GetParam().form);
}

// The environment alone selects the form: nothing set gives indexed colours, COLORTERM=truecolor
// gives RGB values, and NO_COLOR gives the terminal's defaults. Text and layout must be the same
// in all three.
INSTANTIATE_TEST_SUITE_P(
    Pty, StartupScreenE2eTest,
    ::testing::Values(
        StartupCase{"SixteenColours", {}, ColourForm::kIndexed},
        StartupCase{"TrueColour", {{"COLORTERM", "truecolor"}}, ColourForm::kRgb},
        StartupCase{"NoColour", {{"NO_COLOR", "1"}}, ColourForm::kNone}),
    CaseName<StartupCase>);

TEST_F(StartupE2eTest, NoColourKeepsTheTextOfTheColouredScreen) {
  const Command coloured = RamparoAtFrozenTime({"/F250"});
  // Each run gets a directory of its own with an equal universe, so nothing the first run leaves
  // behind can alter the second. The frozen time, copied along with the command, keeps the clock
  // from making a difference.
  ScratchDirectory other_dir;
  GiveUpUniverse(scratch_.path());
  GiveUpUniverse(other_dir.path());
  Command plain = coloured;
  plain.working_directory = other_dir.path();
  plain.set_env["NO_COLOR"] = "1";
  PtyOptions options;
  options.command = coloured;
  const PtyResult with_colour = RunInPty(options);
  options.command = plain;
  const PtyResult without_colour = RunInPty(options);
  EXPECT_EQ(without_colour.screen.Dump(), with_colour.screen.Dump());
  EXPECT_EQ(without_colour.status, with_colour.status);
}

TEST_F(StartupE2eTest, DumbTerminalGetsNoControlSequences) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> lines;
  };
  // The lines are looked for in the raw output, not on a screen, and their order is not checked. "
  // | " stands for the notice line, whose wording is not fixed.
  const std::vector<Case> cases = {
      {{}, kExitInvalidCommandLine, {kInvalidMessage}},
      {{"/F250"}, kExitNoSector, {kTitle, " | ", kDonation, kOpening}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "no argument" : c.arguments[0]);
    ScratchDirectory dir;
    GiveUpUniverse(dir.path());
    PtyOptions options;
    options.command = Ramparo(c.arguments);
    options.command.working_directory = dir.path();
    options.command.set_env["TERM"] = "dumb";
    const PtyResult result = RunInPty(options);
    EXPECT_EQ(result.status, ExitStatus::Exited(c.status));
    EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << result.output;
    for (const std::string& line : c.lines)
      EXPECT_THAT(result.output, HasSubstr(line));
  }
}

/// A directory where twdata.dat should be makes the first open fail.
TEST_F(StartupE2eTest, FailureReportWaitsForAKeyAndExitsWithItsNumber) {
  std::filesystem::create_directory(scratch_.path() / "twdata.dat");
  PtyOptions options;
  options.command = Ramparo({"/F250"});
  options.key_presses = {{"Hit any key to return to system", "x"}};
  const PtyResult result = RunInPty(options);
  EXPECT_EQ(result.status, ExitStatus::Exited(kExitPathFileAccessError));
  // The key is sent only once the prompt text has appeared, so a run that ended without prompting
  // would leave this count at 0.
  EXPECT_EQ(result.keys_typed, 1u) << "the run ended without waiting";
  const Screen& screen = result.screen;
  SCOPED_TRACE(screen.Dump());
  EXPECT_EQ(screen.RowText(5), kOpening);
  EXPECT_EQ(screen.RowText(6), "");
  // MatchesRegex must match the whole row, so nothing may stand before or after the report.
  EXPECT_THAT(screen.RowText(7), MatchesRegex(kReportPattern));
  // The cause stands below the report, before the key is asked for, on as
  // many rows as a path of any length takes.
  const std::string cause =
      "ramparo: cannot open " +
      std::filesystem::canonical(scratch_.path()).string() +
      "/twdata.dat: Is a directory (EISDIR)";
  // Rounds up to whole rows: on 80 columns, 100 characters give (100 + 79) / 80 = 2 rows, and
  // exactly 80 give 1.
  const int cause_rows = static_cast<int>(
      (cause.size() + static_cast<std::size_t>(screen.columns()) - 1) /
      static_cast<std::size_t>(screen.columns()));
  std::string shown;
  // Only the last row is trimmed. A blank that falls at the end of a full row belongs to the text
  // and would be lost from the joined string if that row were trimmed as well.
  for (int row = 8; row < 8 + cause_rows; ++row)
    shown += screen.RowText(row, /*trimmed=*/row + 1 == 8 + cause_rows);
  EXPECT_EQ(shown, cause);
  // With a cause of two rows, on 8 and 9, row 10 is empty, the prompt stands on row 11 and the
  // cursor waits on row 12.
  const int below = 8 + cause_rows;
  EXPECT_EQ(screen.RowText(below), "");
  EXPECT_EQ(screen.RowText(below + 1), "Hit any key to return to system");
  EXPECT_EQ(screen.cursor_row(), below + 2);
  EXPECT_EQ(screen.cursor_column(), 1);
}

/// Any key answers the prompt, those that would signal included: the key
/// wait reads them as keys.
TEST_F(StartupE2eTest, KeyWaitTakesAnyKeyAndNoSignalFromIt) {
  std::filesystem::create_directory(scratch_.path() / "twdata.dat");
  for (const char* key : {"x", "\x03", "\x1c", "\x1a"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(key)));
    PtyOptions options;
    options.command = Ramparo({"/F250"});
    options.key_presses = {{"Hit any key to return to system", key}};
    const PtyResult result = RunInPty(options);
    EXPECT_EQ(result.status, ExitStatus::Exited(kExitPathFileAccessError));
    EXPECT_EQ(result.keys_typed, 1u);
  }
}

/// The keys typed before the prompt are thrown away with the switch to
/// single keys, and the terminal signals nothing while the key is awaited.
TEST_F(StartupE2eTest, KeyWaitDiscardsTypeAheadAndTurnsSignalKeysOff) {
  RAMPARO_NEEDS_STRACE();
  std::filesystem::create_directory(scratch_.path() / "twdata.dat");
  const std::string log = (output_dir_.path() / "ioctl.strace").string();
  PtyOptions options;
  options.command = Ramparo({"/F250"});
  options.command.wrapper = Strace({"-e", "trace=ioctl"}, log);
  options.key_presses = {{"Hit any key to return to system", "x"}};
  const PtyResult result = RunInPty(options);
  EXPECT_EQ(result.status, ExitStatus::Exited(kExitPathFileAccessError));
  // TCSETSF is tcsetattr with TCSAFLUSH: the mode changes once what was
  // typed ahead is discarded.
  std::istringstream calls(ReadText(log));
  std::string single_keys;
  for (std::string line; std::getline(calls, line);)
    if (line.find("TCSETSF") != std::string::npos) single_keys = line;
  ASSERT_FALSE(single_keys.empty()) << ReadText(log);
  const std::size_t at = single_keys.find("c_lflag=");
  ASSERT_NE(at, std::string::npos) << single_keys;
  const std::string local = single_keys.substr(at, single_keys.find(',', at) - at);
  for (const char* flag : {"ISIG", "ICANON", "ECHO|", "IEXTEN"})
    EXPECT_EQ(local.find(flag), std::string::npos) << flag << " in " << local;
}

TEST_F(StartupE2eTest, FailureReportGoesToRedirectedOutputWithoutAKeyWait) {
  std::filesystem::create_directory(scratch_.path() / "twdata.dat");
  const ProcessResult result = RunRedirected(Ramparo({"/F250"}));
  EXPECT_EQ(result.status, ExitStatus::Exited(kExitPathFileAccessError));
  const std::string before_report = std::string(kOpening) + "\r\n\r\n";
  const std::size_t at = result.stdout_bytes.find(before_report);
  ASSERT_NE(at, std::string::npos) << result.stdout_bytes;
  EXPECT_THAT(result.stdout_bytes, StartsWith(std::string(kTitle) + "\r\n"));
  // Everything after the opening line and its empty line must be the report alone, so a key prompt
  // printed into the file would fail here. The cause goes to standard error only.
  EXPECT_THAT(result.stdout_bytes.substr(at + before_report.size()),
              MatchesRegex(std::string(kReportPattern) + "\r\n"));
  EXPECT_EQ(result.stderr_bytes, "ramparo: cannot open " +
                                     std::filesystem::canonical(scratch_.path()).string() + "/twdata.dat" +
                                     ": Is a directory (EISDIR)\n");
}

}  // namespace
}  // namespace ramparo::e2e
