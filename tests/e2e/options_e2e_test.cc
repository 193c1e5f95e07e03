// The options a sysop may type, run on the real binary against a real
// twdata.dat: what each does to the file, what it prints and how it ends.
// The classic command lines keep their meaning; a mistyped option touches
// nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;


/// At midnight the draws are 764 (defended), 358 (no port), then 106,
/// which qualifies; at /F250 it gets 214 fighters. The survey's numbers:
/// four ports, two a run can pick (106 and 300), one whose fighters are
/// tied to it (200).
universe::Bytes KnownUniverse() {
  // The four SetSector calls below supply the only ports the survey tests count (4), so another
  // sector given a port here changes those totals and may change which sector a midnight run
  // draws.
  universe::Bytes data = universe::MakeBareUniverse(42);
  // Sector 764 is the first draw. Its 17 fighters make the run pass over it, so a placement on 106
  // also shows that a defended sector is skipped.
  universe::SetSector(data, 764, 500, 17);
  // Sector 106 has a port and no fighters, so the third draw stops here. ReportLines and the JSON
  // tests repeat its port number, 31617.
  universe::SetSector(data, 106, 31617, 0);
  // A second sector a run could pick. It keeps the survey's count of open sectors at one after a
  // real run has filled 106.
  universe::SetSector(data, 300, 7, 0);
  universe::SetSector(data, 200, 5, 9);
  // The owner that goes with port 5, together with the mode below, makes the nine fighters on 200
  // count as tied to their own port. Sector 764 gets no such owner here, so the survey counts it
  // among the ports but not among the tied.
  universe::SetField(data, 200, kFighterOwnerOffset, OwnerForPort(5));
  universe::SetField(data, 200, kFighterModeOffset, 1);
  return data;
}

/// The report lines of a run at midnight that drew `fighters` for 106.
std::string ReportLines(int16_t fighters) {
  // Sector 106 and port 31617 are fixed because the frozen clock settles the sector whatever the
  // limit is. The limit changes only the fighter count, which is why that is the one parameter.
  return SectorLine(106) + "\r\n" + FighterLine(fighters, 31617) + "\r\n\r\n";
}

// The default is the count for /F250, 214. A row with another limit must give its count twice,
// here for the screen text and in its `fighters` for the file, as in PlacedEnd(218) with 218 at
// the row's end.
std::string PlacedEnd(int16_t fighters = kMidnightCount) {
  return ReportLines(fighters) + "Done! \r\n";
}
// The constants from here down to the tables are built at start-up in the order they stand, and
// the tables copy their text. One that a table uses must therefore stay above that table, or the
// row would copy a string not yet built.
const std::string kDryRunEnd =
    ReportLines(kMidnightCount) + "Nothing was written (dry run).\r\n";
/// What a dry run at midnight tells on standard error: how to apply it.
const std::string kMidnightPlan =
    "ramparo: drawn at 00:00:00.00: apply this plan with "
    "--clock=00:00:00.00\n";

// What the test demands of the game folder after the run: the same bytes as before, the bytes of a
// placement on 106, or a folder with nothing in it at all. The last is for runs that start without
// twdata.dat and must not create it.
enum class FileAfter { kUnchanged, kPlaced, kAbsent };
/// How standard output is held against the row's text.
enum class Out { kExact, kEndsWith, kStartsWith };

// One command line and all that is expected of it. Rows fill the fields by position, so a new
// field belongs at the end with a default, and a row that sets `fighters` must also write out
// `no_file` before it, as in "false, -8".
struct OptionRun {
  const char* name;
  /// "{game}" stands for the directory that holds twdata.dat; the run
  /// starts elsewhere when an argument names it.
  std::vector<std::string> arguments;
  // The process's exit status: 0 for success, 2 for a command line that is refused, and for a
  // failure the number of the error, such as 53 for "File not found" or 76 for "Path not found".
  int status;
  // Checked whatever the status is, so a refused command line must also show that it left the file
  // alone.
  FileAfter file;
  // With kExact and an empty text the row demands that nothing was printed. With kEndsWith or
  // kStartsWith an empty text would match any output and check nothing.
  Out match;
  /// What standard output is (or ends or starts with), and standard error.
  std::string stdout_text;
  // Compared whole, never by its end or start, so "" means that standard error must stay silent.
  // The first "{game}" in it is replaced by the scratch folder's path before the comparison.
  std::string stderr_text;
  bool no_file = false;  ///< start without twdata.dat
  /// The count placed on 106, for FileAfter::kPlaced.
  int16_t fighters = kMidnightCount;
};

// GoogleTest finds this by the type of its argument and prints the row's name in messages, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const OptionRun& run, std::ostream* out) { *out << run.name; }

// The pointer that ends a refusal of a bad option. It carries its own line end, so rows append it
// directly after the mistake's line.
const std::string kTryHelp = "Try 'ramparo --help'.\n";
// Just the first line of the help. Rows match it with kStartsWith, so the rest of the help can
// change without touching this table.
const std::string kUsage = "Usage: ramparo [OPTION]... /F<limit>\n";
// The screen text of error 53. A survey prints this and nothing else, so its rows match it
// exactly, while a run has printed other text before it and is matched by its end.
const std::string kNoFileEnd =
    "\r\nFile not found in module RAMPARO  at address 0011:0016\r\n";
// The reason on standard error that goes with the screen text above. The folder is written as
// "{game}" because the scratch folder's path is not known until the test runs.
const std::string kNoFileCause =
    "ramparo: there is no twdata.dat (in any letter case) in {game}; nothing "
    "was changed or created\n";
// Counted from KnownUniverse: the ports are in 106, 200, 300 and 764, a run can pick 106 or 300,
// and 200 is the tied one. Sector 764 is in the first number only, since its fighters are not tied
// to its port.
const std::string kSurvey =
    "Sectors with a port: 4\r\nOf those, with no fighters (a run can pick "
    "them): 2\r\nSectors with fighters tied to their own port: 1\r\n";

/// The note on a limit whose first two characters are not /F or -F.
std::string NoPrefix(const std::string& word, const std::string& value,
                     const std::string& meant) {
  // `value` is the number as the tool prints it, not as it was typed: "-C.5" is told as 0.5 and
  // "-C&HFF" as 255. `meant` keeps the typed form behind /F, as in /F.5 and /F&HFF.
  return "ramparo: the limit '" + word +
         "' does not begin with /F; read from its third character, it is " +
         value + " (did you mean " + meant + "?)\n";
}

// Each row becomes a test of its own. The expected counts all fit one share of the limit, about
// 0.856, rounded down: 250 gives 214, 255 gives 218, 0.5 gives 0, and -9 gives -8, because
// rounding goes down and not towards zero. They hold only for the draws at midnight, so another
// frozen time would need new counts.
const OptionRun kOptionRuns[] = {
    // The classic command lines, with no option in them.
    {"Classic", {"/F250"}, 0, FileAfter::kPlaced, Out::kEndsWith, PlacedEnd(),
     ""},
    // A prefix other than /F or -F, and text past the limit, are told.
    {"DashDashDigitsIsALimit", {"--250"}, 0, FileAfter::kPlaced,
     Out::kEndsWith, PlacedEnd(), NoPrefix("--250", "250", "/F250")},
    {"AnyPrefix", {"xx250"}, 0, FileAfter::kPlaced, Out::kEndsWith,
     PlacedEnd(), NoPrefix("xx250", "250", "/F250")},
    {"BlankEndsTheLimit", {"/F250", "34"}, 0, FileAfter::kPlaced,
     Out::kEndsWith, PlacedEnd(), "ramparo: ignored after the limit: '34'\n"},
    // "-C" and text that can begin a number stays a classic limit.
    {"DashCAndDigitsIsALimit", {"-C250"}, 0, FileAfter::kPlaced,
     Out::kEndsWith, PlacedEnd(), NoPrefix("-C250", "250", "/F250")},
    {"DashCAndMinusIsALimit", {"-C-9"}, 0, FileAfter::kPlaced, Out::kEndsWith,
     PlacedEnd(-8), NoPrefix("-C-9", "-9", "/F-9"), false, -8},
    {"DashCAndPointIsALimit", {"-C.5"}, 0, FileAfter::kPlaced, Out::kEndsWith,
     PlacedEnd(0), NoPrefix("-C.5", "0.5", "/F.5"), false, 0},
    {"DashCAndAmpersandIsALimit", {"-C&HFF"}, 0, FileAfter::kPlaced,
     Out::kEndsWith, PlacedEnd(218), NoPrefix("-C&HFF", "255", "/F&HFF"),
     false, 218},
    // "--" ends the options: what follows is the tail.
    {"DashDashThenTheLimit", {"--", "/F250"}, 0, FileAfter::kPlaced,
     Out::kEndsWith, PlacedEnd(), ""},
    {"OptionAfterDashDashIsPartOfTheTail", {"--", "/F250", "--dry-run"}, 0,
     FileAfter::kPlaced, Out::kEndsWith, PlacedEnd(),
     "ramparo: ignored after the limit: '--dry-run'\n"},
    {"LimitThenDashDash", {"/F250", "--"}, 0, FileAfter::kPlaced,
     Out::kEndsWith, PlacedEnd(), ""},
    // Each option, before the limit and after it.
    {"DryRun", {"--dry-run", "/F250"}, 0, FileAfter::kUnchanged,
     Out::kEndsWith, kDryRunEnd, kMidnightPlan},
    {"DryRunAfterTheLimit", {"/F250", "--dry-run"}, 0, FileAfter::kUnchanged,
     Out::kEndsWith, kDryRunEnd, kMidnightPlan},
    {"DryRunWithoutTheFile", {"--dry-run", "/F250"}, 53, FileAfter::kAbsent,
     Out::kEndsWith, kNoFileEnd, kNoFileCause, true},
    {"Directory", {"-C", "{game}", "/F250"}, 0, FileAfter::kPlaced,
     Out::kEndsWith, PlacedEnd(), ""},
    {"DirectoryAfterTheLimit", {"/F250", "-C", "{game}"}, 0,
     FileAfter::kPlaced, Out::kEndsWith, PlacedEnd(), ""},
    {"DirectoryJoined", {"-C{game}", "/F250"}, 0, FileAfter::kPlaced,
     Out::kEndsWith, PlacedEnd(), ""},
    {"DirectoryJoinedAfterTheLimit", {"/F250", "-C{game}"}, 0,
     FileAfter::kPlaced, Out::kEndsWith, PlacedEnd(), ""},
    {"DirectoryWithEquals", {"--directory={game}", "/F250"}, 0,
     FileAfter::kPlaced, Out::kEndsWith, PlacedEnd(), ""},
    {"DirectoryAndDryRun", {"-C", "{game}", "/F250", "--dry-run"}, 0,
     FileAfter::kUnchanged, Out::kEndsWith, kDryRunEnd, kMidnightPlan},
    {"DirectoryThatIsNotThere", {"-C", "{game}/none", "/F250"}, 76,
     FileAfter::kUnchanged, Out::kEndsWith,
     "\r\nPath not found in module RAMPARO  at address 0011:0011\r\n",
     "ramparo: cannot enter {game}/none: No such file or directory "
     "(ENOENT)\n"},
    {"Survey", {"--survey"}, 0, FileAfter::kUnchanged, Out::kExact, kSurvey,
     ""},
    {"SurveyWithoutTheFile", {"--survey"}, 53, FileAfter::kAbsent,
     Out::kExact, kNoFileEnd, kNoFileCause, true},
    {"SurveyListed", {"--survey", "--list"}, 0, FileAfter::kUnchanged,
     Out::kExact,
     kSurvey + "Sectors a run can pick:\r\n  106, 300\r\n"
               "Sectors with fighters tied to their own port:\r\n  200\r\n",
     ""},
    {"SurveySector", {"--sector=106", "--survey"}, 0, FileAfter::kUnchanged,
     Out::kStartsWith, "Sector 106\r\nPortNumber: 31617\r\nFighterCount: 0\r\n",
     ""},
    {"SurveySectorWithoutTheFile", {"--survey", "--sector=106"}, 53,
     FileAfter::kAbsent, Out::kExact, kNoFileEnd, kNoFileCause, true},
    // A dry run tells the times its draws came from, both where they
    // differ; a clocked run draws from the times named.
    {"DryRunWithTwoTimes", {"--dry-run", "--clock=00:00:00.00,00:00:00.01", "/F250"},
     0, FileAfter::kUnchanged, Out::kEndsWith,
     "Nothing was written (dry run).\r\n",
     "ramparo: drawn at 00:00:00.00 and 00:00:00.01: apply this plan with "
     "--clock=00:00:00.00,00:00:00.01\n"},
    // A count given is no draw: there is no plan for --clock to apply.
    {"DryRunWithAGivenCount", {"--dry-run", "--fighters=5"}, 0,
     FileAfter::kUnchanged, Out::kEndsWith,
     "Nothing was written (dry run).\r\n", ""},
    {"ClockOfTheFrozenInstant", {"--clock=00:00:00.00", "/F250"}, 0,
     FileAfter::kPlaced, Out::kEndsWith, PlacedEnd(), ""},
    {"ClockAtTheEndOfTheDay", {"--clock=24:00:00.00", "/F250"}, 2,
     FileAfter::kUnchanged, Out::kExact, "",
     "ramparo: bad value '24:00:00.00' for option '--clock' (a time of day as "
     "HH:MM:SS.cc, from 00:00:00.00 to 23:59:59.99, or two joined by a "
     "comma)\n" + kTryHelp},
    {"ClockWithoutSeconds", {"/F250", "--clock=12:00"}, 2,
     FileAfter::kUnchanged, Out::kExact, "",
     "ramparo: bad value '12:00' for option '--clock' (a time of day as "
     "HH:MM:SS.cc, from 00:00:00.00 to 23:59:59.99, or two joined by a "
     "comma)\n" + kTryHelp},
    {"ClockAndFighters", {"--clock=12:00:00.00", "--fighters=5"}, 2,
     FileAfter::kUnchanged, Out::kExact, "",
     "ramparo: options '--clock' and '--fighters' do not go together\n" +
         kTryHelp},
    {"ClockAndUndo", {"--undo", "--journal=j.log", "--clock=12:00:00.00"}, 2,
     FileAfter::kUnchanged, Out::kExact, "",
     "ramparo: options '--clock' and '--undo' do not go together\n" +
         kTryHelp},
    {"ClockWithoutALimit", {"--clock=12:00:00.00"}, 2, FileAfter::kUnchanged,
     Out::kExact, "",
     "ramparo: option '--clock' seeds the draws of a limit: give one, such as "
     "/F250\n" + kTryHelp},
    {"ListWithoutSurvey", {"--list", "/F250"}, 2, FileAfter::kUnchanged,
     Out::kExact, "",
     "ramparo: option '--list' goes only with '--survey'\n" + kTryHelp},
    {"SurveyWithFighters", {"--survey", "--sector=106", "--fighters=5"}, 2,
     FileAfter::kUnchanged, Out::kExact, "",
     "ramparo: options '--survey' and '--fighters' do not go together\n" +
         kTryHelp},
    {"UndoWithoutTheFile", {"--undo", "--journal=j.log"}, 53,
     FileAfter::kAbsent, Out::kExact, kNoFileEnd, kNoFileCause, true},
    {"WaitAndDashDash", {"--wait=1", "--", "/F250"}, 0, FileAfter::kPlaced,
     Out::kEndsWith, PlacedEnd(), ""},
    {"NoWait", {"/F250", "--wait=0"}, 0, FileAfter::kPlaced, Out::kEndsWith,
     PlacedEnd(), ""},
    {"WaitPointFirst", {"--wait=.5", "/F250"}, 0, FileAfter::kPlaced,
     Out::kEndsWith, PlacedEnd(), ""},
    {"Help", {"--help"}, 0, FileAfter::kUnchanged, Out::kStartsWith, kUsage,
     ""},
    {"HelpBeforeALimit", {"--help", "x"}, 0, FileAfter::kUnchanged,
     Out::kStartsWith, kUsage, ""},
    {"HelpAfterTheLimit", {"/F250", "--help"}, 0, FileAfter::kUnchanged,
     Out::kStartsWith, kUsage, ""},
    {"HelpAmongOptions", {"--dry-run", "--help", "/F250"}, 0,
     FileAfter::kUnchanged, Out::kStartsWith, kUsage, ""},
    {"HelpStaysTextWithJson", {"--json", "--help"}, 0, FileAfter::kUnchanged,
     Out::kStartsWith, kUsage, ""},
    {"Version", {"--version"}, 0, FileAfter::kUnchanged, Out::kExact,
     "ramparo " RAMPARO_VERSION "\n", ""},
    {"VersionWithJson", {"--version", "--json"}, 0, FileAfter::kUnchanged,
     Out::kExact, "{\"result\":\"version\",\"version\":\"" RAMPARO_VERSION
     "\"}\n", ""},
    {"SlashQuestion", {"/?"}, 0, FileAfter::kUnchanged, Out::kStartsWith,
     kUsage, ""},
    {"DashHelp", {"-help"}, 0, FileAfter::kUnchanged, Out::kStartsWith, kUsage,
     ""},
    {"SlashHelpInCapitals", {"/HELP"}, 0, FileAfter::kUnchanged,
     Out::kStartsWith, kUsage, ""},
    {"DashH", {"-h"}, 0, FileAfter::kUnchanged, Out::kStartsWith, kUsage, ""},
    // Mistakes touch nothing, wherever they stand.
    {"UpperCaseHelp", {"--HELP"}, 2, FileAfter::kUnchanged, Out::kExact, "",
     "ramparo: unknown option '--HELP' (did you mean '--help'?)\n" + kTryHelp},
    {"MisspeltDryRun", {"--dry-rn", "/F250"}, 2, FileAfter::kUnchanged,
     Out::kExact, "",
     "ramparo: unknown option '--dry-rn' (did you mean '--dry-run'?)\n" +
         kTryHelp},
    {"MisspeltAfterTheLimit", {"/F250", "--dry-rn"}, 2, FileAfter::kUnchanged,
     Out::kExact, "",
     "ramparo: unknown option '--dry-rn' (did you mean '--dry-run'?)\n" +
         kTryHelp},
    {"UnknownAfterTheLimit", {"/F250", "--bogus"}, 2, FileAfter::kUnchanged,
     Out::kExact, "", "ramparo: unknown option '--bogus'\n" + kTryHelp},
    {"MisspeltWithoutTheFile", {"/F250", "--dryrun"}, 2, FileAfter::kAbsent,
     Out::kExact, "",
     "ramparo: unknown option '--dryrun' (did you mean '--dry-run'?)\n" +
         kTryHelp,
     true},
    // One dash for two is refused, never read as a limit: "-dry-run" would
    // be the limit "RY-R", a real run that places 0 fighters.
    {"SingleDashDryRun", {"-dry-run", "/F250"}, 2, FileAfter::kUnchanged,
     Out::kExact, "",
     "ramparo: unknown option '-dry-run' (did you mean '--dry-run'?)\n" +
         kTryHelp},
    {"SingleDashJsonInCapitals", {"/F250", "-JSON"}, 2, FileAfter::kUnchanged,
     Out::kExact, "",
     "ramparo: unknown option '-JSON' (did you mean '--json'?)\n" + kTryHelp},
    {"SingleDashSurvey", {"-survey"}, 2, FileAfter::kUnchanged, Out::kExact, "",
     "ramparo: unknown option '-survey' (did you mean '--survey'?)\n" +
         kTryHelp},
    {"SingleDashUndo", {"-undo", "--journal=j.log"}, 2, FileAfter::kUnchanged,
     Out::kExact, "",
     "ramparo: unknown option '-undo' (did you mean '--undo'?)\n" + kTryHelp},
    {"SingleDashHelpWithALimit", {"-help", "/F250"}, 2, FileAfter::kUnchanged,
     Out::kExact, "",
     "ramparo: unknown option '-help' (did you mean '--help'?)\n" + kTryHelp},
    {"SingleDashVersion", {"/F250", "-version"}, 2, FileAfter::kUnchanged,
     Out::kExact, "",
     "ramparo: unknown option '-version' (did you mean '--version'?)\n" +
         kTryHelp},
    {"SingleDashJournal", {"-journal=j.log", "/F250"}, 2, FileAfter::kUnchanged,
     Out::kExact, "",
     "ramparo: unknown option '-journal=j.log' (did you mean "
     "'--journal=j.log'?)\n" +
         kTryHelp},
    {"SingleDashWait", {"/F250", "-wait=1"}, 2, FileAfter::kUnchanged,
     Out::kExact, "",
     "ramparo: unknown option '-wait=1' (did you mean '--wait=1'?)\n" +
         kTryHelp},
    {"SingleDashDirectory", {"-directory=games", "/F250"}, 2,
     FileAfter::kUnchanged, Out::kExact, "",
     "ramparo: unknown option '-directory=games' (did you mean "
     "'--directory=games'?)\n" +
         kTryHelp},
    // A limit's two-character prefix is any text: these stay limits.
    {"DashDAndDigitsIsALimit", {"-d250"}, 0, FileAfter::kPlaced,
     Out::kEndsWith, PlacedEnd(), NoPrefix("-d250", "250", "/F250")},
    // Every mistake says what it was, beside the classic screen.
    {"NoLimit", {"--dry-run"}, 2, FileAfter::kUnchanged, Out::kExact,
     "Invalid command line parameters!\r\n",
     "ramparo: give a limit such as /F250, or --fighters=N with "
     "--sector=N\n"},
    // Every option that takes a place or a wait from the next argument
    // may have taken the limit meant apart.
    {"JournalTookTheLimit", {"--journal", "/F250"}, 2, FileAfter::kUnchanged,
     Out::kExact, "Invalid command line parameters!\r\n",
     "ramparo: no limit was left: option '--journal' took '/F250' as its "
     "value; write --journal=FILE, and the limit apart (see ramparo "
     "--help)\n"},
    {"DashCTookTheLimit", {"-C", "/F250"}, 2, FileAfter::kUnchanged,
     Out::kExact, "Invalid command line parameters!\r\n",
     "ramparo: no limit was left: option '-C' took '/F250' as its value; "
     "write -CDIR, and the limit apart (see ramparo --help)\n"},
    {"DirectoryTookTheLimit", {"--directory", "/F250"}, 2,
     FileAfter::kUnchanged, Out::kExact, "Invalid command line parameters!\r\n",
     "ramparo: no limit was left: option '--directory' took '/F250' as its "
     "value; write --directory=DIR, and the limit apart (see ramparo "
     "--help)\n"},
    // A number is a wait as well as a limit.
    {"WaitTookTheLimit", {"--wait", "250"}, 2, FileAfter::kUnchanged,
     Out::kExact, "Invalid command line parameters!\r\n",
     "ramparo: no limit was left: option '--wait' took '250' as its value; "
     "write --wait=SECONDS, and the limit apart (see ramparo --help)\n"},
    {"BadWait", {"--wait=soon", "/F250"}, 2, FileAfter::kUnchanged,
     Out::kExact, "",
     "ramparo: bad value 'soon' for option '--wait' (seconds, from 0 to "
     "86400, with up to three decimals)\n" +
         kTryHelp},
    {"NegativeWaitAfterTheLimit", {"/F250", "--wait", "-1"}, 2,
     FileAfter::kUnchanged, Out::kExact, "",
     "ramparo: bad value '-1' for option '--wait' (seconds, from 0 to "
     "86400, with up to three decimals)\n" +
         kTryHelp},
    {"DirectoryWithoutValue", {"-C"}, 2, FileAfter::kUnchanged, Out::kExact,
     "", "ramparo: option '-C' needs a value\n" + kTryHelp},
    {"DirectoryWithoutValueAfterTheLimit", {"/F250", "-C"}, 2,
     FileAfter::kUnchanged, Out::kExact, "",
     "ramparo: option '-C' needs a value\n" + kTryHelp},
    {"FlagWithValue", {"/F250", "--dry-run=1"}, 2, FileAfter::kUnchanged,
     Out::kExact, "", "ramparo: option '--dry-run' takes no value\n" + kTryHelp},
    // With --json anywhere, a mistake is one object too.
    {"MistakeWithJson", {"/F250", "--bogus", "--json"}, 2,
     FileAfter::kUnchanged, Out::kExact,
     "{\"result\":\"invalid-command-line\",\"message\":\"unknown option "
     "'--bogus'\"}\n",
     "ramparo: unknown option '--bogus'\n" + kTryHelp},
    {"BadValueWithJson", {"--json", "--wait=x", "/F250"}, 2,
     FileAfter::kUnchanged, Out::kExact,
     "{\"result\":\"invalid-command-line\",\"message\":\"bad value 'x' for "
     "option '--wait' (seconds, from 0 to 86400, with up to three decimals)\"}\n",
     "ramparo: bad value 'x' for option '--wait' (seconds, from 0 to "
     "86400, with up to three decimals)\n" +
         kTryHelp},
};

// Runs the binary on a game in `scratch_`, with two more folders beside it so that a stray file in
// either place is noticed. The fixtures for dry runs and JSON derive from this one and use TEST_F,
// where no row is bound: they may call Run and DataPath but not GetParam, which ends the program
// when there is no parameter.
class OptionsE2eTest : public E2eTest,
                       public ::testing::WithParamInterface<OptionRun> {
 protected:
  // The one place where the tests put the game's file and read it back. It goes through the path
  // and not the tool, so the check does not depend on what the tool reports.
  fs::path DataPath() const { return scratch_.path() / "twdata.dat"; }

  /// The run, frozen at midnight, with output redirected; from `elsewhere_`
  /// when an argument names the game's directory.
  ProcessResult Run(const std::vector<std::string>& arguments) {
    // The rows are shared constants, so the marks are filled in on copies and the table itself
    // stays as written.
    std::vector<std::string> expanded;
    // Set as soon as one argument holds "{game}", and it decides below where the process starts.
    bool named = false;
    for (std::string argument : arguments) {
      // The mark is looked for anywhere in the argument, so joined forms work too: "-C{game}",
      // "--directory={game}" and "{game}/none" are all filled in.
      const std::size_t at = argument.find("{game}");
      if (at != std::string::npos) {
        // 6 is the length of "{game}". Only the first mark in an argument is replaced, so a row
        // can name the folder once in each argument.
        argument.replace(at, 6, scratch_.path().string());
        named = true;
      }
      expanded.push_back(argument);
    }
    // The draws come from the time of day, so without the frozen clock the sector and the count
    // would differ from run to run and no expected text could be written down.
    Command command = RamparoAtFrozenTime(expanded, kMidnight);
    // Started inside the game's folder, the tool would find twdata.dat even if it ignored -C.
    // Starting in an empty folder makes the row pass only when the option really leads to the
    // game.
    if (named) command.working_directory = elsewhere_.path();
    // The output folder is a third one, since the tests require that the game's folder and
    // `elsewhere_` hold no extra files.
    return RunRedirected(command, output_.path());
  }

  // Stays empty through a whole test. A file found here means that the tool wrote to the folder it
  // was started from and not to the game's.
  ScratchDirectory elsewhere_;
  ScratchDirectory output_;
};

// Runs one row and checks the exit status, both output streams and the bytes of the file. The
// checks are EXPECTs, so one failure still shows what the others found, which helps when a changed
// message and a changed file have the same cause.
TEST_P(OptionsE2eTest, DoesWhatItSaysAndNoMore) {
  const OptionRun& run = GetParam();
  // Kept in memory as the reference for the file checks at the end, for the unchanged file as well
  // as for the placement worked out from it.
  const universe::Bytes before = KnownUniverse();
  // Rows with `no_file` start from an empty folder. They pair it with kAbsent, which then proves
  // that the tool created nothing.
  if (!run.no_file) {
    // An ASSERT, because a run without the file would fail with error 53 and hide the real
    // trouble, that the file could not be written.
    ASSERT_TRUE(universe::WriteFile(DataPath(), before));
  }
  const ProcessResult result = Run(run.arguments);

  EXPECT_EQ(result.status, ExitStatus::Exited(run.status));
  // The switch names all the values of Out and has no default. A value added to the enum needs a
  // case here, or rows that use it would pass without a look at standard output.
  switch (run.match) {
    case Out::kExact:
      EXPECT_EQ(result.stdout_bytes, run.stdout_text);
      break;
    case Out::kEndsWith:
      EXPECT_THAT(result.stdout_bytes, EndsWith(run.stdout_text));
      break;
    case Out::kStartsWith:
      EXPECT_THAT(result.stdout_bytes, StartsWith(run.stdout_text));
      break;
  }
  // A copy, because the row is constant and the folder's path has to be put in.
  std::string stderr_text = run.stderr_text;
  if (const std::size_t at = stderr_text.find("{game}");
      at != std::string::npos)
    stderr_text.replace(at, 6, scratch_.path().string());
  EXPECT_EQ(result.stderr_bytes, stderr_text);
  switch (run.file) {
    case FileAfter::kUnchanged:
      // Comparing with == inside EXPECT_TRUE keeps a failure to the short message below. EXPECT_EQ
      // would also print bytes from both files.
      EXPECT_TRUE(universe::ReadFile(DataPath()) == before)
          << "twdata.dat changed";
      break;
    case FileAfter::kPlaced:
      // The whole file is compared with the placement, so a run that sets 106 correctly but also
      // touches another record fails here.
      EXPECT_TRUE(universe::ReadFile(DataPath()) ==
                  Placed(before, 106, run.fighters))
          << "twdata.dat is not the placement of " << run.fighters
          << " fighters on 106";
      break;
    case FileAfter::kAbsent:
      // Looks at the whole folder and not just for twdata.dat, so a file created under any other
      // name fails the test as well.
      EXPECT_THAT(scratch_.Entries(), IsEmpty());
      break;
  }
  // Nothing lands where the run was started from.
  EXPECT_THAT(elsewhere_.Entries(), IsEmpty());
}

// Makes one test for each row, named like
// CommandLines/OptionsE2eTest.DoesWhatItSaysAndNoMore/Classic, so a single command line can be run
// with a filter.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionsE2eTest, ::testing::ValuesIn(kOptionRuns),
    [](const ::testing::TestParamInfo<OptionRun>& param_info) {
      // GoogleTest accepts only letters, digits and underscores in these names and wants each one
      // once, so a new row needs a name of that form not yet in the table.
      return std::string(param_info.param.name);
    });

// Gives the tests that compare two runs with each other a suite of their own. They take no row
// from the table, only the folders and Run.
class DryRunE2eTest : public OptionsE2eTest {};

// The dry run has to come first. The real run puts fighters on 106, and a dry run after it would
// pass over that sector and report another one.
TEST_F(DryRunE2eTest, PrintsWhatTheRealRunPrintsButTheLastLine) {
  const universe::Bytes before = KnownUniverse();
  ASSERT_TRUE(universe::WriteFile(DataPath(), before));
  const ProcessResult dry = Run({"--dry-run", "/F250"});
  const ProcessResult real = Run({"/F250"});
  // The two endings differ in length, so each output is cut by its own ending before the rest is
  // compared.
  const std::string done_end = "Done! \r\n";
  const std::string dry_end = "Nothing was written (dry run).\r\n";
  // These are ASSERTs because the cuts below subtract the length of an ending. On an output
  // shorter than its ending the unsigned subtraction would wrap round and substr would return the
  // whole text.
  ASSERT_THAT(real.stdout_bytes, EndsWith(PlacedEnd()));
  ASSERT_THAT(dry.stdout_bytes, EndsWith(kDryRunEnd));
  EXPECT_EQ(
      dry.stdout_bytes.substr(0, dry.stdout_bytes.size() - dry_end.size()),
      real.stdout_bytes.substr(0, real.stdout_bytes.size() - done_end.size()));
}

/// A limit that holds "&" reaches the tool whole when the shell is given it
/// in quotes, as the README shows: the same draw as the same number written
/// in decimal, and not that of the "&H" left by a shell that split the
/// line at the "&".
TEST_F(DryRunE2eTest, AmpersandLimitQuotedForTheShell) {
  const universe::Bytes before = KnownUniverse();
  ASSERT_TRUE(universe::WriteFile(DataPath(), before));
  // Built without arguments just to get the settings for the frozen time. The command line itself
  // is replaced below, since a shell and not the tool is started first.
  Command quoted = RamparoAtFrozenTime({}, kMidnight);
  // With "sh -c", the first word after the script becomes $0, so the tool's path reaches the
  // script without being quoted into it. "exec" puts the tool in the shell's place, so the status
  // and the output are the tool's own.
  quoted.argv = {"/bin/sh", "-c", "exec \"$0\" '/F&HFF' --dry-run",
                 RamparoPath()};
  const ProcessResult shell = RunRedirected(quoted, output_.path());
  // &HFF is 255 in hexadecimal. Both runs are dry, so the second one meets the same file as the
  // first and must draw the same sector and count.
  const ProcessResult decimal = Run({"/F255", "--dry-run"});
  EXPECT_EQ(shell.status, ExitStatus::Exited(0));
  EXPECT_EQ(shell.stdout_bytes, decimal.stdout_bytes);
  // Pins the count itself. Two outputs that were equal but wrong, such as a shell that passed on a
  // shortened limit and a tool that misread 255 in the same way, would get past the comparison
  // above.
  EXPECT_THAT(shell.stdout_bytes,
              HasSubstr(FighterLine(218, 31617) + "\r\n"));
  EXPECT_TRUE(universe::ReadFile(DataPath()) == before);
}

/// A run with --json: standard output is exactly one JSON object.
class JsonE2eTest : public OptionsE2eTest {
 protected:
  /// The object the run writes; `stderr_text` is what standard error must
  /// hold beside it.
  JsonValue RunJson(const std::vector<std::string>& arguments, int status,
                    const std::string& stderr_text = "") {
    // Checks the status, standard error and the form of the output in one place, so the callers
    // look only at the members of the object.
    const ProcessResult result = Run(arguments);
    EXPECT_EQ(result.status, ExitStatus::Exited(status));
    EXPECT_EQ(result.stderr_bytes, stderr_text);
    // The object must close with one line end and have nothing after it, neither a carriage return
    // nor any screen text.
    EXPECT_THAT(result.stdout_bytes, EndsWith("}\n"));
    const std::optional<JsonValue> json = ParseJson(result.stdout_bytes);
    // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(json) << "not one JSON object: " << result.stdout_bytes;
    // When the output was no JSON the caller gets an empty value. Its own checks then fail one by
    // one, and the test does not read from an optional that holds nothing.
    return json.value_or(JsonValue{});
  }
};

// Three runs in a row on one file, each meeting what the one before left: the dry run changes
// nothing, the real run fills 106, and the survey then counts the changed file.
TEST_F(JsonE2eTest, RunDryRunAndSurvey) {
  const universe::Bytes before = KnownUniverse();
  ASSERT_TRUE(universe::WriteFile(DataPath(), before));

  const JsonValue dry =
      RunJson({"--json", "--dry-run", "/F250"}, 0, kMidnightPlan);
  EXPECT_EQ(dry["result"].text, "dry-run");
  EXPECT_TRUE(universe::ReadFile(DataPath()) == before);

  const JsonValue done = RunJson({"--json", "/F250"}, 0);
  // ElementsAre fixes the members, their order and their number. A member added to the output
  // fails here until it is listed, and so does a "notes" member on a run that has nothing to note.
  EXPECT_THAT(done.keys,
              ::testing::ElementsAre("result", "sector", "port", "fighters",
                                     "owner", "limit", "before", "clock"));
  EXPECT_EQ(done["clock"].text, "00:00:00.00");
  // The limit is read as a decimal, unlike the sector and the port, because a limit need not be a
  // whole number: the table above has one of 0.5.
  EXPECT_EQ(done["limit"].decimal, 250);
  EXPECT_EQ(done["result"].text, "done");
  EXPECT_EQ(done["sector"].number, 106);
  EXPECT_EQ(done["port"].number, 31617);
  EXPECT_EQ(done["fighters"].number, 214);
  // -32768 is the lowest number a signed 16-bit field can hold, so the owner for port 31617 also
  // checks that the sign survives on the way to the JSON.
  EXPECT_EQ(done["owner"].number, -32768);
  // "before" tells what the record held when the run found it, and 106 starts empty in
  // KnownUniverse, so all three of its fields are 0.
  EXPECT_EQ(done["before"]["fighters"].number, 0);
  EXPECT_EQ(done["before"]["owner"].number, 0);
  EXPECT_EQ(done["before"]["mode"].number, 0);
  // The dry run's plan and the real run must agree, which they can only do because the dry run
  // left 106 open.
  EXPECT_EQ(done["sector"].number, dry["sector"].number);
  EXPECT_EQ(done["fighters"].number, dry["fighters"].number);
  EXPECT_TRUE(universe::ReadFile(DataPath()) ==
              Placed(before, 106, kMidnightCount));

  // Compared with the survey of the untouched file, the port count stays at 4, the sectors a run
  // can pick go from 2 to 1 (300 is left), and the tied ones go from 1 to 2 (200 and now 106).
  const JsonValue survey = RunJson({"--survey", "--json"}, 0);
  EXPECT_EQ(survey["result"].text, "survey");
  EXPECT_EQ(survey["ports"].number, 4);
  EXPECT_EQ(survey["qualifying"].number, 1);  // 106 is defended now
  EXPECT_EQ(survey["tied_to_port"].number, 2);
  EXPECT_TRUE(survey["file_found"].boolean);
}

// Takes one file through the ways a run can end without a placement. The order matters: the first
// two failures leave the known universe in place, then the file is replaced by one without ports,
// and at last it is removed.
TEST_F(JsonE2eTest, FailuresAndEmptyHandsAreObjectsToo) {
  const universe::Bytes before = KnownUniverse();
  ASSERT_TRUE(universe::WriteFile(DataPath(), before));

  // Past the sector line: what was known is there, and the error.
  const JsonValue overflow = RunJson(
      {"--json", "/F9E9"}, 6,
      "ramparo: the limit '9E9' drew a fighter count beyond the 16 bits of a "
      "record (a limit from -32768 to 32768 always fits); nothing was "
      "written\n");
  // The exit status and error.number carry the same number, 6 here and 53 for the missing file
  // below.
  EXPECT_EQ(overflow["result"].text, "error");
  EXPECT_EQ(overflow["limit"].decimal, 9e9);
  // The sector is drawn before the fighter count, so it is already known when the count overflows
  // and is still reported. "fighters" is left out and not given as 0, which would read like a real
  // draw.
  EXPECT_EQ(overflow["sector"].number, 106);
  EXPECT_FALSE(overflow.Has("fighters"));
  EXPECT_EQ(overflow["error"]["number"].number, 6);
  EXPECT_EQ(overflow["error"]["message"].text, "Overflow");
  EXPECT_EQ(overflow["error"]["address"].text, "0013:0001");
  // A "cause" belongs to a failure on a path. An overflow comes from the numbers alone, so the
  // member must be absent.
  EXPECT_FALSE(overflow["error"].Has("cause"));

  const std::string none_path = (scratch_.path() / "none").string();
  const JsonValue nowhere = RunJson(
      {"--json", "-C", none_path, "/F250"}, 76,
      "ramparo: cannot enter " + none_path +
          ": No such file or directory (ENOENT)\n");
  EXPECT_EQ(nowhere["error"]["message"].text, "Path not found");
  // Entering the folder fails before any record is read, so no sector can be named, neither here
  // nor in the cause below.
  EXPECT_FALSE(nowhere.Has("sector"));
  const JsonValue& cause = nowhere["error"]["cause"];
  // The cause gives in separate members what standard error tells in one sentence: what was tried,
  // on which path, and the system's name and text for the failure.
  EXPECT_EQ(cause["operation"].text, "enter");
  EXPECT_EQ(cause["path"].text, none_path);
  EXPECT_EQ(cause["os_error"].text, "ENOENT");
  EXPECT_EQ(cause["os_message"].text, "No such file or directory");
  EXPECT_FALSE(cause.Has("sector"));

  const JsonValue invalid = RunJson(
      {"--json"}, 2,
      "ramparo: give a limit such as /F250, or --fighters=N with "
      "--sector=N\n");
  EXPECT_EQ(invalid["result"].text, "invalid-command-line");
  // The same words as on standard error, but without "ramparo: " in front and without the line
  // end.
  EXPECT_EQ(invalid["message"].text,
            "give a limit such as /F250, or --fighters=N with --sector=N");

  // Replaces the game by one where no sector has a port, so there is nothing to draw from.
  ASSERT_TRUE(universe::WriteFile(DataPath(), universe::MakeBareUniverse(3)));
  const JsonValue none = RunJson(
      {"--json", "/F250"}, 1, "ramparo: no sector of twdata.dat has a port\n");
  // Finding no sector is a result of its own with status 1, not an "error" object. "file_found"
  // sets it apart from a missing file, which ends with 53.
  EXPECT_EQ(none["result"].text, "no-sector");
  EXPECT_TRUE(none["file_found"].boolean);
  EXPECT_EQ(none["reason"].text, "no sector of twdata.dat has a port");

  // A missing file is a failure: 53 "File not found", and nothing made.
  fs::remove(DataPath());
  const JsonValue missing = RunJson(
      {"--json", "/F250"}, 53,
      "ramparo: there is no twdata.dat (in any letter case) in " +
          fs::canonical(scratch_.path()).string() +
          "; nothing was changed or created\n");
  // The same /F250 as in the run before, but now the file is gone, and the result changes from
  // "no-sector" to "error".
  EXPECT_EQ(missing["result"].text, "error");
  EXPECT_EQ(missing["error"]["number"].number, 53);
  EXPECT_EQ(missing["error"]["message"].text, "File not found");
  // The file as it was looked for; the reason names the folder.
  const std::string folder = fs::canonical(scratch_.path()).string();
  EXPECT_EQ(missing["error"]["cause"]["operation"].text, "open");
  // The expected folder is the canonical path, with symbolic links resolved. A temporary folder is
  // often reached through a link, and the plain path would then not match.
  EXPECT_EQ(missing["error"]["cause"]["path"].text, folder + "/twdata.dat");
  EXPECT_EQ(missing["error"]["cause"]["reason"].text,
            "there is no twdata.dat (in any letter case) in " + folder);
  EXPECT_THAT(scratch_.Entries(), IsEmpty());
}

/// A slip that a hurried sysop makes, run twice on the known universe at
/// midnight: as typed, and with --json in front.
struct Slip {
  // Also the last part of the test's name, so it must be unique in the table and made of letters,
  // digits or underscores.
  const char* name;
  /// "{parent}" and "{base}" stand for the folder that holds the game's
  /// folder and the game folder's name; the run then starts elsewhere.
  std::vector<std::string> arguments;
  // The same status is demanded from both runs, since --json changes how the outcome is told and
  // not what it is.
  int status;
  // ExpectFile takes each value but kUnchanged as a placement, and both runs start with the file
  // in place, so kAbsent has no use in these rows.
  FileAfter file;
  /// The count placed on 106, for FileAfter::kPlaced.
  int16_t fighters;
  /// The notes, in order, on standard error and in the JSON's "notes".
  std::vector<std::string> notes;
  /// The mistake or the word for a missing limit, told after the notes and
  /// in the JSON's "message", or "".
  std::string message;
  /// Whether the message is a mistake in the options, which the pointer
  /// to --help follows.
  bool mistake = false;
  /// A line that the screen text holds, or "".
  std::string shown{};
  /// What standard error tells after the notes and the message.
  std::string told_after{};
};

// Prints a failing row by its name, as the overload for OptionRun does.
void PrintTo(const Slip& slip, std::ostream* out) { *out << slip.name; }

// Shared by the two rows that join the path to "-c". The row with a lone "-c" has its own text,
// because the note quotes the word as it was typed.
const std::string kNotOption =
    "'-c/srv/tw/game' is not an option: did you mean -C?";

// The limit is read from four characters, starting at the third. "/F12345" is thus 1234 with '5'
// ignored, which places 1056; "F250" is 50 and places 42; "250" is 0. In "-c/srv/tw/game" the four
// are "/srv", which hold no number and count as 0, and the rest is ignored together with the /F250
// after it. Rows that are refused leave the file as it was, and their `fighters` is not used.
const Slip kSlips[] = {
    // Repeated options.
    {"ExcludeTwiceKeepsBothListsOut",
     {"--exclude=1-10", "--exclude=106", "--sector=106", "--fighters=3"}, 2,
     FileAfter::kUnchanged, 0, {},
     "option '--sector' names sector 106, which '--exclude' keeps out", true},
    {"ExcludeTwiceSurveyCountsTheFirstList",
     {"--survey", "--exclude=106", "--exclude=1-10"}, 0, FileAfter::kUnchanged,
     0, {}, "", false,
     "Left out by --exclude, with a port and no fighters: 1\r\n"},
    {"ExcludeTwiceSurveyCountsTheSecondList",
     {"--survey", "--exclude=1-10", "--exclude=106"}, 0, FileAfter::kUnchanged,
     0, {}, "", false,
     "Left out by --exclude, with a port and no fighters: 1\r\n"},
    {"DirectoryTwiceGoesOnFromTheFirst", {"-C", "{parent}", "-C{base}", "/F250"},
     0, FileAfter::kPlaced, kMidnightCount, {}, ""},
    {"SectorTwice", {"--sector=106", "--sector=300", "--fighters=3"}, 2,
     FileAfter::kUnchanged, 0, {}, "--sector is given twice, as 106 and 300",
     true},
    {"SectorTwiceTheSame", {"--sector=106", "--fighters=3", "--sector=106"}, 0,
     FileAfter::kPlaced, 3, {}, ""},
    {"FightersTwice", {"--fighters=3", "--fighters=4"}, 2, FileAfter::kUnchanged,
     0, {}, "--fighters is given twice, as 3 and 4", true},
    {"JournalTwice", {"--journal=a.log", "--journal=b.log", "/F250"}, 2,
     FileAfter::kUnchanged, 0, {},
     "--journal is given twice, as a.log and b.log", true},
    {"WaitTwice", {"--wait=1", "/F250", "--wait=2"}, 2, FileAfter::kUnchanged,
     0, {}, "--wait is given twice, as 1 and 2", true},
    {"FlagTwice", {"--dry-run", "/F250", "--dry-run"}, 0, FileAfter::kUnchanged,
     0, {}, "", false, "", kMidnightPlan},
    // Limits typed in haste: the classic run, and notes beside it.
    {"PrefixInLowerCase", {"/f250"}, 0, FileAfter::kPlaced, kMidnightCount,
     {}, ""},
    {"PrefixWithADash", {"-f250"}, 0, FileAfter::kPlaced, kMidnightCount, {},
     ""},
    {"NoPrefix", {"250"}, 0, FileAfter::kPlaced, 0,
     {"the limit '250' does not begin with /F; read from its third character, "
      "it is 0 (did you mean /F250?)"},
     ""},
    {"PrefixWithoutItsSlash", {"F250"}, 0, FileAfter::kPlaced, 42,
     {"the limit 'F250' does not begin with /F; read from its third "
      "character, it is 50 (did you mean /F250?)"},
     ""},
    {"LowerCaseDashCAfterTheLimit", {"/F250", "-c/srv/tw/game"}, 0,
     FileAfter::kPlaced, kMidnightCount,
     {"ignored after the limit: '-c/srv/tw/game'", kNotOption}, ""},
    {"LoneLowerCaseDashCAfterTheLimit", {"/F250", "-c", "/tmp"}, 0,
     FileAfter::kPlaced, kMidnightCount,
     {"ignored after the limit: '-c /tmp'",
      "'-c' is not an option: did you mean -C?"},
     ""},
    {"LowerCaseDashCBeforeTheLimit", {"-c/srv/tw/game", "/F250"}, 0,
     FileAfter::kPlaced, 0,
     {"the limit '-c/srv/tw/game' does not begin with /F; read from its third "
      "character, it is 0",
      "ignored after the limit: '/tw/game /F250'", kNotOption,
      "the limit '/SRV' holds no number and was read as 0"},
     ""},
    {"LimitLongerThanFourCharacters", {"/F12345"}, 0, FileAfter::kPlaced, 1056,
     {"ignored after the limit: '5'"}, ""},
    {"BlankAfterThePrefix", {"/F", "250"}, 2, FileAfter::kUnchanged, 0, {},
     "the limit '/F' has no number; write it without a blank: /F250", false,
     "Invalid command line parameters!\r\n"},
    {"SectorWithoutALimit", {"--sector=106"}, 2, FileAfter::kUnchanged, 0, {},
     "give a limit such as /F250, or --fighters=N with --sector=N", false,
     "Invalid command line parameters!\r\n"},
    // Near-miss option names.
    {"NearMissInMixedCase", {"--Dry-Run", "/F250"}, 2, FileAfter::kUnchanged,
     0, {}, "unknown option '--Dry-Run' (did you mean '--dry-run'?)", true},
    {"NearMissInCapitals", {"--DRY-RUN", "/F250"}, 2, FileAfter::kUnchanged, 0,
     {}, "unknown option '--DRY-RUN' (did you mean '--dry-run'?)", true},
    {"NearMissWithoutItsHyphen", {"/F250", "--dryrun"}, 2,
     FileAfter::kUnchanged, 0, {},
     "unknown option '--dryrun' (did you mean '--dry-run'?)", true},
    {"NearMissWithAValue", {"--Directory=x", "/F250"}, 2, FileAfter::kUnchanged,
     0, {}, "unknown option '--Directory=x' (did you mean '--directory=x'?)",
     true},
    {"NearMissTwoEditsAway", {"--surveu", "--jsn"}, 2, FileAfter::kUnchanged, 0,
     {}, "unknown option '--surveu' (did you mean '--survey'?)", true},
    // Blanks in lists.
    {"BlankAfterAComma", {"--survey", "--exclude=1-10, 106"}, 0,
     FileAfter::kUnchanged, 0, {}, "", false,
     "Left out by --exclude, with a port and no fighters: 1\r\n"},
    {"BlanksInARange", {"--exclude=100 - 110", "--sector=106", "--fighters=3"},
     2, FileAfter::kUnchanged, 0, {},
     "option '--sector' names sector 106, which '--exclude' keeps out", true},
    {"BlankInsideANumber", {"--exclude=1-10,10 6", "/F250"}, 2,
     FileAfter::kUnchanged, 0, {},
     "bad value '1-10,10 6' for option '--exclude': '10 6' is not a sector "
     "number (sector numbers and ranges from 1 to 1000, such as "
     "1-10,42,990-1000)",
     true},
};

// Runs each slip twice, as typed and with --json. It has its own Run because its marks split the
// game's path into the folder above and the last name, which the rows for a repeated -C need.
class SlipE2eTest : public E2eTest,
                    public ::testing::WithParamInterface<Slip> {
 protected:
  fs::path DataPath() const { return scratch_.path() / "twdata.dat"; }

  /// The slip's run, with "{parent}" and "{base}" filled in, and `json`
  /// in front when given.
  ProcessResult RunSlip(const Slip& slip, bool json) {
    // The split below relies on this path having no slash at its end. With one, filename() would
    // be empty and "{base}" would be filled with nothing.
    const fs::path game = scratch_.path();
    std::vector<std::string> arguments;
    // In front, so the slip's own words keep their order and their neighbours. Placed among them,
    // --json could become the value of an option or part of the text after the limit.
    if (json) arguments.push_back("--json");
    bool named = false;
    for (std::string argument : slip.arguments) {
      // Both marks are tried on each argument. "-C{parent} -C{base}" reaches the game only when
      // the second folder is looked up from the first, since no folder of that name lies where the
      // run starts.
      for (const auto& [mark, text] :
           {std::pair<std::string, std::string>{"{parent}",
                                                game.parent_path().string()},
            {"{base}", game.filename().string()}}) {
        if (const std::size_t at = argument.find(mark);
            at != std::string::npos) {
          // mark.size() follows the length of the mark in hand, as "{parent}" and "{base}" differ.
          // The first place where a mark stands is the one replaced.
          argument.replace(at, mark.size(), text);
          named = true;
        }
      }
      arguments.push_back(argument);
    }
    Command command = RamparoAtFrozenTime(arguments, kMidnight);
    // As in the table above, a run that names the game's folder starts outside it, so it succeeds
    // only by following the options.
    if (named) command.working_directory = elsewhere_.path();
    return RunRedirected(command, output_.path());
  }

  /// Whether twdata.dat is as the slip leaves it.
  void ExpectFile(const Slip& slip, const universe::Bytes& before) {
    // Used after each of the two runs, with the same `before`, so both must leave exactly the same
    // bytes.
    if (slip.file == FileAfter::kUnchanged)
      EXPECT_TRUE(universe::ReadFile(DataPath()) == before)
          << "twdata.dat changed";
    else
      EXPECT_TRUE(universe::ReadFile(DataPath()) ==
                  Placed(before, 106, slip.fighters))
          << "twdata.dat is not the placement of " << slip.fighters
          << " fighters on 106";
    // The game's folder must hold twdata.dat and nothing else. This catches, for example, a
    // journal a.log or b.log created before the repeated --journal was refused.
    EXPECT_EQ(scratch_.Entries(), std::vector<std::string>{"twdata.dat"});
    EXPECT_THAT(elsewhere_.Entries(), IsEmpty());
  }

  ScratchDirectory elsewhere_;
  ScratchDirectory output_;
};

// Puts together the expected standard error from the row's parts in the order the tool tells them:
// the notes, then the message, then what comes after. That text is built once and held against
// both runs.
TEST_P(SlipE2eTest, RunsAsTheClassicRunAndSaysWhatItHeard) {
  const Slip& slip = GetParam();
  std::string stderr_text;
  for (const std::string& note : slip.notes)
    stderr_text += "ramparo: " + note + "\n";
  // Only a mistake in the options is followed by the pointer to --help. A limit that is missing or
  // has no number shows the classic screen instead, so those rows leave `mistake` false.
  if (!slip.message.empty())
    stderr_text += "ramparo: " + slip.message + "\n" +
                   (slip.mistake ? kTryHelp : "");
  stderr_text += slip.told_after;
  const universe::Bytes before = KnownUniverse();

  ASSERT_TRUE(universe::WriteFile(DataPath(), before));
  const ProcessResult plain = RunSlip(slip, false);
  EXPECT_EQ(plain.status, ExitStatus::Exited(slip.status));
  EXPECT_EQ(plain.stderr_bytes, stderr_text);
  // Looked for in the plain run alone, since with --json standard output is an object and holds no
  // screen text.
  if (!slip.shown.empty()) {
    EXPECT_THAT(plain.stdout_bytes, HasSubstr(slip.shown));
  }
  ExpectFile(slip, before);

  // Written anew because the plain run may have put fighters on 106. The second run would then
  // draw another sector and could not match the same placement.
  ASSERT_TRUE(universe::WriteFile(DataPath(), before));
  const ProcessResult json = RunSlip(slip, true);
  EXPECT_EQ(json.status, ExitStatus::Exited(slip.status));
  // --json adds the object but takes nothing away: a person reading standard error sees the same
  // notes and messages in both runs.
  EXPECT_EQ(json.stderr_bytes, stderr_text);
  const std::optional<JsonValue> object = ParseJson(json.stdout_bytes);
  // An ASSERT, because the lines below read through the optional, which must not be done when it
  // is empty.
  ASSERT_TRUE(object) << "not one JSON object: " << json.stdout_bytes;
  std::vector<std::string> notes;
  // For a row without notes the member is absent and the loop has to add nothing, which leaves
  // `notes` empty like the row's own list.
  for (const JsonValue& item : (*object)["notes"].items)
    notes.push_back(item.text);
  EXPECT_EQ(notes, slip.notes);
  // Without notes the member must be missing altogether. The comparison above would also accept an
  // empty list, so this is checked apart.
  EXPECT_EQ(object->Has("notes"), !slip.notes.empty());
  // Rows with an empty message are runs that went through, and for them the object's "message" is
  // not looked at.
  if (!slip.message.empty()) {
    EXPECT_EQ((*object)["message"].text, slip.message);
  }
  ExpectFile(slip, before);
}

// Makes one test for each slip. The prefix "Slips" keeps their names apart from those of the
// "CommandLines" table.
INSTANTIATE_TEST_SUITE_P(
    Slips, SlipE2eTest, ::testing::ValuesIn(kSlips),
    [](const ::testing::TestParamInfo<Slip>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace ramparo::e2e
