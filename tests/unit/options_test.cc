/*
 * Checks how ParseOptions reads a command line, by running it on a table of argument lists. Each
 * row pairs the arguments with the exact mistake text expected and with a RunOptions value that
 * small builder functions put together. One parameterised test body runs once per row, on a fresh
 * RunOptions, and compares the result with the row. The mistake and the json flag are compared on
 * every row, and the remaining fields only where no mistake is expected. The rows share no
 * changing state, so their order does not matter and a new case is simply a new row.
 */
#include "tool/cli/options.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/file_system.h"

namespace ramparo {
namespace {

using std::chrono::milliseconds;

/// A command line and how it is read.
struct OptionsCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits and underscores only, as GoogleTest demands.
  const char* name;
  // The arguments as separate items, without the program's name in front. How they are split
  // matters: "/F12" and "34" as two items is another case than one item holding both.
  std::vector<std::string> arguments;
  /// The mistake reported, or "" when there is none.
  std::string mistake;
  // The options the line should give. On a row with a mistake only json is compared, so {} there
  // says no more than that json keeps its default, and anything else set in it has no effect on
  // the test.
  RunOptions expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// OptionsCase. With it a failed case is shown by its name instead of as a dump of the struct's
// bytes.
void PrintTo(const OptionsCase& c, std::ostream* out) { *out << c.name; }

// The starting point of most expectations: everything but the tail keeps the default of
// RunOptions. A row that expects Tail({"-d250"}) therefore also says that no option was read from
// "-d250".
RunOptions Tail(std::vector<std::string> tail) {
  RunOptions options;
  options.tail = std::move(tail);
  return options;
}

// Builds an expectation for fields that have no builder of their own. `change` is a plain function
// pointer, so only a lambda without captures converts to it, and the values have to be written
// inside the lambda. It runs after the tail is set, so it sees the finished tail.
RunOptions With(void (*change)(RunOptions&), std::vector<std::string> tail) {
  RunOptions options = Tail(std::move(tail));
  change(options);
  return options;
}

// Expects a folder and a tail. The folder is compared as written, without tidying: "-C./a" has to
// give "./a", not "a".
RunOptions Directory(std::string directory, std::vector<std::string> tail) {
  RunOptions options = Tail(std::move(tail));
  options.directory = std::move(directory);
  return options;
}

/// A set of the sectors from `first` to `last`, and `also`.
SectorSet Sectors(int first, int last, std::vector<int> also = {}) {
  // Starts empty and relies on Add taking one sector at a time, so a list with gaps is built from
  // one run and single numbers. Sectors(1, 10, {500}) holds eleven sectors, the value expected of
  // "1-10,500".
  SectorSet set;
  // Both ends belong to the set, as in the option's own ranges: Sectors(1000, 1000) holds the one
  // sector 1000. With `first` above `last` the loop adds nothing and only `also` counts.
  for (int sector = first; sector <= last; ++sector) set.Add(sector);
  for (const int sector : also) set.Add(sector);
  return set;
}

// Expects the choices that stand in for random draws. Passing {} for one of the first three means
// the option was not given, which differs from any value: no `exclude` is not the same as an empty
// set. `fighters` is 16 bits wide, so the rows with -32768 and 32767 sit exactly at the ends of
// its type.
RunOptions Choosing(std::optional<SectorSet> exclude, std::optional<int> sector,
                    std::optional<int16_t> fighters,
                    std::vector<std::string> tail) {
  RunOptions options = Tail(std::move(tail));
  options.exclude = std::move(exclude);
  options.sector = sector;
  options.fighters = fighters;
  return options;
}

// The closing part shared by the messages about a bad --exclude value. It starts with a blank
// because it is joined straight onto the reason. The rows wrap their first literal in std::string
// since two character arrays cannot be added with +. The message about a list that leaves no
// sector does not carry this part, because there each item is well formed.
constexpr char kListForm[] =
    " (sector numbers and ranges from 1 to 1000, such as 1-10,42,990-1000)";

/// A survey, and the sector it shows, if any.
RunOptions Survey(bool list, std::optional<int> sector) {
  // Sets no tail, as the survey rows that use this give no limit. `list` and `sector` are not both
  // set by any row, since the parser refuses --list together with --sector.
  RunOptions options;
  options.survey = true;
  options.list = list;
  options.sector = sector;
  return options;
}

/// A run whose draws are seeded at `clock` instead of the clock's times.
RunOptions Clocked(std::string_view clock, std::vector<std::string> tail) {
  // The expected times are read from text by ParseClockValue, so a row shows that the option's
  // value reaches the clock field whole, whether it stands joined by "=" or as the next argument.
  RunOptions options = Tail(std::move(tail));
  options.clock = ParseClockValue(clock);
  return options;
}

// The closing part of each message about a bad --clock value. Its upper end explains the edge
// rows: 23:59:59.99 is accepted and 24:00:00.00 is refused, as are minute 60 and second 60. Each
// part needs two digits, so 9:00:00.00 and 12:00:00.5 are refused too.
constexpr char kClockForm[] =
    " (a time of day as HH:MM:SS.cc, from 00:00:00.00 to 23:59:59.99, or two "
    "joined by a comma)";

/// The mistake of --clock=`value`.
std::string BadClock(const std::string& value) {
  // The whole value is echoed, even when only one of two times is wrong, as in
  // 13:45:27x68,13:45:27.69. The plain quotes fit printable values only: a value with a control
  // character is echoed in the $'...' form, as the row with a line end after --wait shows.
  return "bad value '" + value + "' for option '--clock'" + kClockForm;
}

// Shorthand for the rows that move --dry-run about the line. They all expect the same flag, with
// the limit's pieces left in the tail in their order.
RunOptions DryRun(std::vector<std::string> tail) {
  return With([](RunOptions& o) { o.dry_run = true; }, std::move(tail));
}

// The table is built before main runs, so the builders, ParseClockValue and JoinPath are called at
// that point; the message parts are constexpr and thus ready by then. Near misses show where the
// suggestion stops: "--jurnl" lacks two letters of "--journal" and gets a suggestion, while
// "--jrnl" lacks three and gets none. Clashing options have fixed wording and a fixed order of
// names, which need not be the order on the line: "--survey --clock=..." is answered with
// '--clock' first.
const OptionsCase kCases[] = {
    // What the classic command line was, it stays.
    {"Classic", {"/F250"}, "", Tail({"/F250"})},
    {"DashDashDigits", {"--250"}, "", Tail({"--250"})},
    {"DashF", {"-F250"}, "", Tail({"-F250"})},
    {"AnyPrefix", {"xx250"}, "", Tail({"xx250"})},
    {"BlankInTheLimit", {"/F12", "34"}, "", Tail({"/F12", "34"})},
    {"NoArguments", {}, "", Tail({})},
    {"LowerCaseDashC", {"-c/srv"}, "", Tail({"-c/srv"})},
    // "-C" and text that can begin a number is a classic limit, in any
    // place.
    {"DashCAndDigits", {"-C250"}, "", Tail({"-C250"})},
    {"DashCAndMinus", {"-C-9"}, "", Tail({"-C-9"})},
    {"DashCAndPlus", {"-C+9"}, "", Tail({"-C+9"})},
    {"DashCAndPointDigit", {"-C.5"}, "", Tail({"-C.5"})},
    {"DashCAndAmpersand", {"-C&HFF"}, "", Tail({"-C&HFF"})},
    {"DashCLookAlikeAfterAnOption",
     {"--dry-run", "-C250"},
     "",
     DryRun({"-C250"})},
    // "-C" joined to anything else names a folder, in any place.
    {"DashCJoinedBefore",
     {"-C/srv/tw/other", "/F250"},
     "",
     Directory("/srv/tw/other", {"/F250"})},
    {"DashCJoinedAfter",
     {"/F250", "-Cgames"},
     "",
     Directory("games", {"/F250"})},
    {"DashCJoinedDotSlash", {"-C./a", "/F9"}, "", Directory("./a", {"/F9"})},
    {"DashCJoinedDot", {"-C.", "/F9"}, "", Directory(".", {"/F9"})},
    {"DashCApartBefore",
     {"-C", "/srv/tw/a", "/F250"},
     "",
     Directory("/srv/tw/a", {"/F250"})},
    {"DashCApartAfter",
     {"/F250", "-C", "250"},
     "",
     Directory("250", {"/F250"})},
    {"DirectoryWithEquals",
     {"--directory=/srv/tw", "/F9"},
     "",
     Directory("/srv/tw", {"/F9"})},
    {"DirectoryAsNextArgument",
     {"/F9", "--directory", "/srv/tw"},
     "",
     Directory("/srv/tw", {"/F9"})},
    // Options before the limit, after it, and between its pieces.
    {"DryRunBefore", {"--dry-run", "/F250"}, "", DryRun({"/F250"})},
    {"DryRunAfter", {"/F250", "--dry-run"}, "", DryRun({"/F250"})},
    {"DryRunBetweenThePieces",
     {"/F12", "--dry-run", "34"},
     "",
     DryRun({"/F12", "34"})},
    {"DirectoryAndDryRun",
     {"-C", "/srv/tw/a", "/F250", "--dry-run"},
     "",
     With(
         [](RunOptions& o) {
           // "-C" takes the next argument as its value, so four arguments give a folder, a flag
           // and a tail of one. The value is taken by its place and not by its look: after "-C"
           // even "250" is a folder. Only a following option, as in "-C --json", leaves it without
           // a value.
           o.directory = "/srv/tw/a";
           o.dry_run = true;
         },
         {"/F250"})},
    {"SurveyAndJson",
     {"--survey", "--json"},
     "",
     With(
         [](RunOptions& o) {
           // A survey needs no limit, so the tail stays empty and no mistake is reported.
           o.survey = true;
           o.json = true;
         },
         {})},
    {"WaitSeconds",
     {"--wait=12", "/F5"},
     "",
     With([](RunOptions& o) { o.wait = milliseconds(12000); }, {"/F5"})},
    {"WaitFraction",
     {"/F5", "--wait", "0.25"},
     "",
     With([](RunOptions& o) { o.wait = milliseconds(250); }, {"/F5"})},
    {"WaitPointFirst",
     {"--wait=.5"},
     "",
     With([](RunOptions& o) { o.wait = milliseconds(500); }, {})},
    {"WaitPointLast",
     {"--wait=5."},
     "",
     With([](RunOptions& o) { o.wait = milliseconds(5000); }, {})},
    {"NoWait",
     {"--wait=0", "/F5"},
     "",
     With([](RunOptions& o) { o.wait = milliseconds(0); }, {"/F5"})},
    {"LongestWait",
     {"--wait=86400"},
     "",
     With([](RunOptions& o) { o.wait = milliseconds(86400000); }, {})},
    // "--" ends the options: what follows is the tail, whatever it looks
    // like.
    {"LoneDashDash", {"--"}, "", Tail({})},
    {"DashDashBeforeTheLimit", {"--", "/F250"}, "", Tail({"/F250"})},
    {"DashDashAfterTheLimit", {"/F250", "--"}, "", Tail({"/F250"})},
    {"OptionsAfterDashDash",
     {"--json", "--", "--dry-run", "-C/srv", "--bogus"},
     "",
     With([](RunOptions& o) { o.json = true; },
          {"--dry-run", "-C/srv", "--bogus"})},
    {"DashDashAfterDashDash", {"--", "--"}, "", Tail({"--"})},
    {"HelpAmongOptions",
     {"--json", "--help", "/F5"},
     "",
     With(
         [](RunOptions& o) {
           // Reading goes on past --help, so options before it and the limit after it are all
           // kept.
           o.json = true;
           // "--help" counts in any place on the line. The single-dash form "-help" means help
           // only when it stands alone; with "x" after it, it is reported as an unknown option.
           o.help = true;
         },
         {"/F5"})},
    {"HelpAfterTheLimit",
     {"/F250", "--help"},
     "",
     With([](RunOptions& o) { o.help = true; }, {"/F250"})},
    {"Version",
     {"--version"},
     "",
     With([](RunOptions& o) { o.version = true; }, {})},
    // The help forms /?, -?, /h, -h, /help and -help, alone.
    {"SlashQuestion",
     {"/?"},
     "",
     With([](RunOptions& o) { o.help = true; }, {})},
    {"DashH", {"-H"}, "", With([](RunOptions& o) { o.help = true; }, {})},
    {"SlashHelp",
     {"/Help"},
     "",
     With([](RunOptions& o) { o.help = true; }, {})},
    {"DashHelp", {"-help"}, "", With([](RunOptions& o) { o.help = true; }, {})},
    // A help form with more on the line is one dash for two.
    {"HelpFormWithMore",
     {"-help", "x"},
     "unknown option '-help' (did you mean '--help'?)",
     Tail({"x"})},
    {"SingleDashNamesInAnyCase",
     {"-DRY-RUN", "/F250"},
     "unknown option '-DRY-RUN' (did you mean '--dry-run'?)",
     Tail({"/F250"})},
    {"SingleDashNameWithItsValue",
     {"/F250", "-journal=j.log"},
     "unknown option '-journal=j.log' (did you mean '--journal=j.log'?)",
     Tail({"/F250"})},
    // Prefixes that are no option's name stay the classic limits.
    {"DashDAndDigits", {"-d250"}, "", Tail({"-d250"})},
    {"DashAndMoreThanAName", {"-jsonx"}, "", Tail({"-jsonx"})},
    // Mistakes, in any place; a --json anywhere is still seen.
    // A near miss of a known name is told which one it missed.
    {"UpperCaseHelp", {"--HELP"},
     "unknown option '--HELP' (did you mean '--help'?)", {}},
    {"Misspelt", {"--dry-rn", "/F250"},
     "unknown option '--dry-rn' (did you mean '--dry-run'?)", {}},
    {"MixedCase", {"--Dry-Run"},
     "unknown option '--Dry-Run' (did you mean '--dry-run'?)", {}},
    {"HyphenLeftOut", {"--dryrun"},
     "unknown option '--dryrun' (did you mean '--dry-run'?)", {}},
    {"CapitalWithItsValue", {"--Directory=x"},
     "unknown option '--Directory=x' (did you mean '--directory=x'?)", {}},
    {"ALetterWrongAndAHyphenLeftOut", {"--dryrum"},
     "unknown option '--dryrum' (did you mean '--dry-run'?)", {}},
    {"TwoEditsAway", {"--jurnl=j"},
     "unknown option '--jurnl=j' (did you mean '--journal=j'?)", {}},
    {"ThreeEditsAwayIsNoNearMiss", {"--jrnl=j"}, "unknown option '--jrnl=j'",
     {}},
    {"MisspeltAfterTheLimit",
     {"/F250", "--bogus"},
     "unknown option '--bogus'",
     {}},
    {"FirstMistakeIsTold",
     {"/F250", "--bogus", "--wait=x", "--json"},
     "unknown option '--bogus'",
     With([](RunOptions& o) { o.json = true; }, {})},
    {"MistakeBeforeJson",
     {"--bogus", "--json"},
     "unknown option '--bogus'",
     With([](RunOptions& o) { o.json = true; }, {})},
    {"MisspeltWithValue", {"--wiat=5"},
     "unknown option '--wiat=5' (did you mean '--wait=5'?)", {}},
    // An echo that would act on a terminal is quoted so that it cannot.
    {"UnknownWithAControl",
     {"--bogus\x1b[2J"},
     "unknown option $'--bogus\\033[2J'",
     {}},
    {"DirectoryWithoutValue", {"-C"}, "option '-C' needs a value", {}},
    {"DirectoryWithoutValueAfterTheLimit",
     {"/F250", "-C"},
     "option '-C' needs a value",
     {}},
    {"DirectoryFollowedByAnOption",
     {"-C", "--json", "/F250"},
     "option '-C' needs a value",
     With([](RunOptions& o) { o.json = true; }, {})},
    {"EmptyDirectory",
     {"--directory="},
     "option '--directory' needs a directory",
     {}},
    {"WaitWithoutValue", {"--wait"}, "option '--wait' needs a value", {}},
    {"WaitNotANumber",
     {"--wait=soon", "/F5"},
     "bad value 'soon' for option '--wait' (seconds, from 0 to 86400, with up to three decimals)",
     {}},
    {"WaitLonePoint",
     {"/F5", "--wait=."},
     "bad value '.' for option '--wait' (seconds, from 0 to 86400, with up to three decimals)",
     {}},
    {"WaitNegative",
     {"--wait", "-1"},
     "bad value '-1' for option '--wait' (seconds, from 0 to 86400, with up to three decimals)",
     {}},
    {"WaitBeyondADay",
     {"--wait=86400.001"},
     "bad value '86400.001' for option '--wait' (seconds, from 0 to 86400, with up to three decimals)",
     {}},
    {"WaitTooFine",
     {"--wait=.0001"},
     "bad value '.0001' for option '--wait' (seconds, from 0 to 86400, with up to three decimals)",
     {}},
    {"WaitWithALineEnd",
     {"--wait=5\n"},
     "bad value $'5\\n' for option '--wait' (seconds, from 0 to 86400, with up to three decimals)",
     {}},
    {"FlagWithValue", {"--json=yes"}, "option '--json' takes no value", {}},
    // Where to place and what, in place of the draws.
    {"ExcludeList",
     {"--exclude=1-10,42,990-1000", "/F250"},
     "",
     Choosing(Sectors(1, 10, {42, 990, 991, 992, 993, 994, 995, 996, 997, 998,
                              999, 1000}),
              {}, {}, {"/F250"})},
    {"ExcludeOverlapsAndSingleRanges",
     {"--exclude", "5-5,3-6", "/F250"},
     "",
     Choosing(Sectors(3, 6), {}, {}, {"/F250"})},
    {"SectorAndFighters",
     {"--sector=874", "--fighters", "-32768"},
     "",
     Choosing({}, 874, -32768, {})},
    {"FightersWithTheDrawnSector",
     {"--fighters=32767"},
     "",
     Choosing({}, {}, 32767, {})},
    {"SectorOutsideTheList",
     {"--exclude=1-10", "--sector=11", "/F250"},
     "",
     Choosing(Sectors(1, 10), 11, {}, {"/F250"})},
    {"SurveyLeavesOutTheList",
     {"--survey", "--exclude=1000"},
     "",
     With([](RunOptions& o) {
       // --exclude is accepted beside --survey and its set is handed on unchanged, whereas --undo
       // and --history refuse it.
       o.survey = true;
       // The highest sector there is, as a range of one. It checks that the upper end, 1000, is
       // accepted and kept.
       o.exclude = Sectors(1000, 1000);
     }, {})},
    {"ExcludeEmpty", {"--exclude=", "/F250"},
     std::string("bad value '' for option '--exclude': the list is empty") +
         kListForm, {}},
    {"ExcludeNotANumber", {"--exclude=1-10,FED", "/F250"},
     std::string("bad value '1-10,FED' for option '--exclude': 'FED' is not a "
                 "sector number") + kListForm, {}},
    // Blanks around the items and the ends of a range are the list's own.
    {"ExcludeBlankAfterAComma", {"--exclude=1-10, 500", "/F250"}, "",
     Choosing(Sectors(1, 10, {500}), {}, {}, {"/F250"})},
    {"ExcludeTabAfterAComma", {"--exclude=1-10,\t500", "/F250"}, "",
     Choosing(Sectors(1, 10, {500}), {}, {}, {"/F250"})},
    {"ExcludeTabBeforeAComma", {"--exclude=1-10\t,500", "/F250"}, "",
     Choosing(Sectors(1, 10, {500}), {}, {}, {"/F250"})},
    {"ExcludeBlanksInARange", {"--exclude= 1 - 10 ", "/F250"}, "",
     Choosing(Sectors(1, 10), {}, {}, {"/F250"})},
    {"ExcludeBlankInsideANumber", {"--exclude=1 0", "/F250"},
     std::string("bad value '1 0' for option '--exclude': '1 0' is not a "
                 "sector number") + kListForm, {}},
    {"ExcludeOnlyBlanksBetweenCommas", {"--exclude=1, ,2", "/F250"},
     std::string("bad value '1, ,2' for option '--exclude': an item between "
                 "commas is empty") + kListForm, {}},
    {"ExcludeZero", {"--exclude=0-10", "/F250"},
     std::string("bad value '0-10' for option '--exclude': sector 0 is beyond "
                 "1 to 1000") + kListForm, {}},
    {"ExcludeBeyond", {"--exclude=990-1001", "/F250"},
     std::string("bad value '990-1001' for option '--exclude': sector 1001 is "
                 "beyond 1 to 1000") + kListForm, {}},
    {"ExcludeBackwards", {"--exclude=10-1", "/F250"},
     std::string("bad value '10-1' for option '--exclude': the range 10-1 "
                 "runs backwards") + kListForm, {}},
    {"ExcludeEmptyItem", {"--exclude=1,", "/F250"},
     std::string("bad value '1,' for option '--exclude': an item between "
                 "commas is empty") + kListForm, {}},
    {"ExcludeOpenRange", {"--exclude=-10", "/F250"},
     std::string("bad value '-10' for option '--exclude': the range -10 "
                 "lacks one of its ends") + kListForm, {}},
    // One sector left is room enough for a run; only none left is refused.
    {"ExcludeAllButOne", {"--exclude=1-999", "/F250"}, "",
     Choosing(Sectors(1, 999), {}, {}, {"/F250"})},
    {"ExcludeEverySector", {"--exclude=1-1000", "/F250"},
     "option '--exclude' keeps out every sector, so no run could place "
     "fighters", {}},
    {"SectorZero", {"--sector=0", "/F250"},
     "bad value '0' for option '--sector' (a sector number from 1 to 1000)",
     {}},
    {"SectorBeyond", {"--sector=1001", "/F250"},
     "bad value '1001' for option '--sector' (a sector number from 1 to 1000)",
     {}},
    {"SectorNegative", {"--sector=-5", "/F250"},
     "bad value '-5' for option '--sector' (a sector number from 1 to 1000)",
     {}},
    {"SectorInTheList", {"--exclude=1-10", "--sector=5", "/F250"},
     "option '--sector' names sector 5, which '--exclude' keeps out", {}},
    {"FightersBeyond16Bits", {"--fighters=32768"},
     "bad value '32768' for option '--fighters' (a whole number from -32768 "
     "to 32767)", {}},
    {"FightersBelow16Bits", {"--fighters=-32769"},
     "bad value '-32769' for option '--fighters' (a whole number from -32768 "
     "to 32767)", {}},
    {"FightersNotWhole", {"--fighters=1.5"},
     "bad value '1.5' for option '--fighters' (a whole number from -32768 to "
     "32767)", {}},
    {"FightersAndALimit", {"--fighters=104", "/F250"},
     "give a limit or --fighters, not both", {}},
    // The survey shows one sector's record, or lists its sectors.
    {"SurveyAndSector", {"--survey", "--sector=5"}, "", Survey(false, 5)},
    {"SurveyAndSectorInTheList", {"--survey", "--sector=5", "--exclude=5"},
     "",
     [] {
       // The lambda is called on the spot, as no builder sets a survey, a sector and a list
       // together. The row holds an exception: "--exclude=1-10 --sector=5" before a limit is
       // refused because the list keeps sector 5 out, but with --survey the same kind of overlap
       // is accepted, and both fields are expected back.
       RunOptions options = Survey(false, 5);
       options.exclude = Sectors(5, 5);
       return options;
     }()},
    {"SurveyListed", {"--list", "--survey"}, "", Survey(true, {})},
    {"ListWithoutSurvey", {"--list", "/F250"},
     "option '--list' goes only with '--survey'", {}},
    {"ListAndSector", {"--survey", "--list", "--sector=5"},
     "options '--list' and '--sector' do not go together", {}},
    {"ListWithAValue", {"--survey", "--list=1-5"},
     "option '--list' takes no value", {}},
    // The times of day the draws are seeded from.
    {"Clock", {"--clock=13:45:27.68", "/F250"}, "",
     Clocked("13:45:27.68", {"/F250"})},
    {"ClockWithTwoTimes", {"/F250", "--clock", "13:45:27.68,13:45:27.69"}, "",
     Clocked("13:45:27.68,13:45:27.69", {"/F250"})},
    {"ClockAtTheEdgesOfTheDay", {"--clock=00:00:00.00,23:59:59.99", "/F2"},
     "", Clocked("00:00:00.00,23:59:59.99", {"/F2"})},
    {"ClockAtMidnightAtTheEnd", {"--clock=24:00:00.00", "/F250"},
     BadClock("24:00:00.00"), {}},
    {"ClockWithoutSeconds", {"--clock=12:00", "/F250"}, BadClock("12:00"),
     {}},
    {"ClockMinuteBeyond", {"--clock=12:60:00.00", "/F250"},
     BadClock("12:60:00.00"), {}},
    {"ClockSecondBeyond", {"--clock=12:00:60.00", "/F250"},
     BadClock("12:00:60.00"), {}},
    {"ClockWithLetters", {"--clock=1x:00:00.00", "/F250"},
     BadClock("1x:00:00.00"), {}},
    {"ClockWithOneDigitHour", {"--clock=9:00:00.00", "/F250"},
     BadClock("9:00:00.00"), {}},
    {"ClockWithAColonForThePoint", {"--clock=13:45:27:68", "/F250"},
     BadClock("13:45:27:68"), {}},
    {"ClockWithALetterForThePoint",
     {"--clock=13:45:27x68,13:45:27.69", "/F250"},
     BadClock("13:45:27x68,13:45:27.69"), {}},
    {"ClockWithTenths", {"--clock=12:00:00.5", "/F250"},
     BadClock("12:00:00.5"), {}},
    {"ClockWithAComma", {"--clock=12:00:00.00,", "/F250"},
     BadClock("12:00:00.00,"), {}},
    {"ClockWithThreeTimes",
     {"--clock=12:00:00.00,12:00:00.01,12:00:00.02", "/F250"},
     BadClock("12:00:00.00,12:00:00.01,12:00:00.02"), {}},
    {"ClockAndFighters", {"--clock=12:00:00.00", "--fighters=5"},
     "options '--clock' and '--fighters' do not go together", {}},
    {"ClockAndUndo", {"--undo", "--journal=j", "--clock=12:00:00.00"},
     "options '--clock' and '--undo' do not go together", {}},
    {"ClockAndSurvey", {"--survey", "--clock=12:00:00.00"},
     "options '--clock' and '--survey' do not go together", {}},
    {"ClockWithoutALimit", {"--clock=12:00:00.00", "--sector=5"},
     "option '--clock' seeds the draws of a limit: give one, such as /F250",
     {}},
    {"ClockTwiceTheSameTimes",
     {"--clock=12:00:00.00", "--clock=12:00:00.00,12:00:00.00", "/F1"}, "",
     Clocked("12:00:00.00", {"/F1"})},
    {"ClockTwice", {"--clock=12:00:00.00", "--clock=12:00:00.01", "/F1"},
     "--clock is given twice, as 12:00:00.00 and 12:00:00.01", {}},
    {"ClockMisspelt", {"--clok=12:00:00.00", "/F1"},
     "unknown option '--clok=12:00:00.00' (did you mean "
     "'--clock=12:00:00.00'?)",
     {}},
    {"SurveyAndFighters", {"--survey", "--fighters=5"},
     "options '--survey' and '--fighters' do not go together", {}},
    {"UndoAndExclude", {"--undo", "--journal=j", "--exclude=1"},
     "options '--undo' and '--exclude' do not go together", {}},
    {"UndoAndSector", {"--undo", "--journal=j", "--sector=1"},
     "options '--undo' and '--sector' do not go together", {}},
    {"UndoAndFighters", {"--undo", "--journal=j", "--fighters=1"},
     "options '--undo' and '--fighters' do not go together", {}},
    {"UndoAndSurvey", {"--undo", "--journal=j", "--survey"},
     "options '--undo' and '--survey' do not go together", {}},
    // The history only reads and lists: no option of a change goes with it.
    {"HistoryAndExclude", {"--history", "--journal=j", "--exclude=1"},
     "options '--history' and '--exclude' do not go together", {}},
    {"HistoryAndSector", {"--history", "--journal=j", "--sector=1"},
     "options '--history' and '--sector' do not go together", {}},
    {"HistoryAndFighters", {"--history", "--journal=j", "--fighters=1"},
     "options '--history' and '--fighters' do not go together", {}},
    {"HistoryAndSurvey", {"--history", "--journal=j", "--survey"},
     "options '--history' and '--survey' do not go together", {}},
    {"HistoryAndDryRun", {"--history", "--journal=j", "--dry-run"},
     "options '--history' and '--dry-run' do not go together", {}},
    {"UndoWithoutAJournal", {"--undo"},
     "option '--undo' needs --journal=FILE", {}},
    {"UndoWithALimit", {"--undo", "--journal=j", "/F250"},
     "option '--undo' takes no limit, but was given '/F250'", {}},
    // An option given again: lists add up, folders go on from the one
    // before, the same value is taken and another refused, a flag stands.
    {"ExcludeTwice", {"--exclude=1-10", "--exclude=500", "/F250"}, "",
     Choosing(Sectors(1, 10, {500}), {}, {}, {"/F250"})},
    {"ExcludeTwiceKeepsTheNamedSectorOut",
     {"--exclude=1-10", "--exclude=500", "--sector=7", "--fighters=3"},
     "option '--sector' names sector 7, which '--exclude' keeps out", {}},
    {"ExcludeTwiceKeepsEverySectorOut",
     {"--exclude=1-500", "--exclude=501-1000", "/F250"},
     "option '--exclude' keeps out every sector, so no run could place "
     "fighters", {}},
    {"DirectoryTwiceGoesOn", {"-C", "/srv/tw", "-Cgame", "/F9"}, "",
     Directory(JoinPath("/srv/tw", "game"), {"/F9"})},
    {"DirectoryThriceGoesOn", {"-Ca", "--directory=b", "-C", "c", "/F9"}, "",
     Directory(JoinPath(JoinPath("a", "b"), "c"), {"/F9"})},
    {"DirectoryFromTheRootStartsAgain", {"-Ca", "-C/srv/tw", "/F9"}, "",
     Directory("/srv/tw", {"/F9"})},
    {"SectorTwice", {"--sector=5", "--sector=6", "/F250"},
     "--sector is given twice, as 5 and 6", {}},
    {"SectorTwiceTheSame", {"--sector=5", "--sector", "5", "/F250"}, "",
     Choosing({}, 5, {}, {"/F250"})},
    {"FightersTwice", {"--fighters=1", "--fighters=-1"},
     "--fighters is given twice, as 1 and -1", {}},
    {"FightersTwiceTheSameNumber", {"--fighters=7", "--fighters=07"}, "",
     Choosing({}, {}, 7, {})},
    {"JournalTwice", {"--journal=a.log", "--journal=b.log", "/F250"},
     "--journal is given twice, as a.log and b.log", {}},
    {"WaitTwice", {"--wait=1", "/F250", "--wait=2"},
     "--wait is given twice, as 1 and 2", {}},
    {"WaitTwiceTheSameSeconds",
     {"--wait=1.5", "--wait=1.500", "/F5"},
     "",
     With([](RunOptions& o) { o.wait = milliseconds(1500); }, {"/F5"})},
    {"FlagTwice", {"--dry-run", "/F250", "--dry-run"}, "", DryRun({"/F250"})},
    {"SingleDashSector", {"-sector=874", "/F250"},
     "unknown option '-sector=874' (did you mean '--sector=874'?)", {}},
    {"SingleDashFighters", {"-FIGHTERS=1"},
     "unknown option '-FIGHTERS=1' (did you mean '--fighters=1'?)", {}},
    {"SingleDashExclude", {"-exclude", "/F250"},
     "unknown option '-exclude' (did you mean '--exclude'?)", {}},
};

// Adds nothing to its base; it only ties the test body to the table. TEST_P and
// INSTANTIATE_TEST_SUITE_P both have to name this class, or the body would have no rows to run on.
class OptionsTest : public ::testing::TestWithParam<OptionsCase> {};

// Runs once per row. The checks are EXPECT ones, so a row that differs in several fields reports
// all of those it reaches, not just the first.
TEST_P(OptionsTest, ReadsTheCommandLine) {
  const OptionsCase& c = GetParam();
  // Made anew for each row, so nothing read for one command line can show up in the next.
  RunOptions options;
  // The result comes back in two ways: the mistake, if any, as the return value, and the options
  // through the pointer. Both are needed, because json is read from `options` even when there is a
  // mistake.
  const std::optional<std::string> mistake =
      ParseOptions(c.arguments, &options);
  // Compares the full text, so changing the wording of a message means changing its rows. Where a
  // line holds several mistakes the first one counts: "--bogus --wait=x" expects only the message
  // about '--bogus'.
  EXPECT_EQ(mistake.value_or(""), c.mistake);
  // Stands before the early return on purpose of the rows that mix a mistake with --json. In
  // "--bogus --json" the flag comes after the mistake and still has to be set.
  EXPECT_EQ(options.json, c.expected.json);
  // After a mistake the other fields are not part of what the table states. Without this return a
  // row such as "--exclude=1-10 --sector=5", whose expectation is {}, would also demand that
  // neither value had been stored before the clash was found.
  if (!c.mistake.empty()) return;
  EXPECT_EQ(options.help, c.expected.help);
  EXPECT_EQ(options.version, c.expected.version);
  // Giving the flag twice is no mistake and leaves it set; it does not switch it off again.
  EXPECT_EQ(options.dry_run, c.expected.dry_run);
  EXPECT_EQ(options.survey, c.expected.survey);
  // Can be true only beside survey on the rows that reach this point, as --list without --survey
  // ends in a mistake.
  EXPECT_EQ(options.list, c.expected.list);
  // Turns the times into text, so that a failure shows readable times and DrawTimes needs no
  // comparison or printing of its own. A missing clock becomes "none", which cannot be mistaken
  // for a time written as HH:MM:SS.cc.
  const auto clock_text = [](const std::optional<DrawTimes>& times) {
    return times ? ClockValue(*times) : "none";
  };
  // Comparing by text also settles the repeated case: one time and the same time given twice have
  // to come out alike, so "12:00:00.00" and "12:00:00.00,12:00:00.00" are no clash and give one
  // value.
  EXPECT_EQ(clock_text(options.clock), clock_text(c.expected.clock));
  // Folders given in turn build on each other: a, b and c are expected as JoinPath(JoinPath("a",
  // "b"), "c"). Using JoinPath in the rows leaves the separator to the platform layer. A folder
  // that starts at the root drops those before it, so "-Ca -C/srv/tw" gives /srv/tw.
  EXPECT_EQ(options.directory, c.expected.directory);
  // The option is in seconds and the field in milliseconds: "0.25" gives 250 and the longest wait,
  // 86400, gives 86400000. Three decimals are thus the finest step, and ".0001" is refused rather
  // than rounded. Repeats are compared by value, so 1.5 and 1.500 agree while 1 and 2 clash.
  EXPECT_EQ(options.wait, c.expected.wait);
  // Order and number of items both count. The first "--" is dropped and ends the options, so "--
  // --" leaves one "--" in the tail, and "--bogus" after it is plain text instead of a mistake.
  EXPECT_EQ(options.tail, c.expected.tail);
  // Sets are compared by what they hold, not by how they were written: "5-5,3-6" equals the
  // sectors 3 to 6. Repeated lists add up, so "1-10" and then "500" give eleven sectors.
  EXPECT_EQ(options.exclude, c.expected.exclude);
  // A missing sector and a given one are told apart by the optional, so no number has to stand for
  // "none". The range 1 to 1000 has been checked before this point, as 0 and 1001 are mistakes.
  EXPECT_EQ(options.sector, c.expected.sector);
  // Numbers just outside 16 bits, 32768 and -32769, are refused as mistakes and never arrive here
  // wrapped round. "7" and "07" count as the same number and do not clash.
  EXPECT_EQ(options.fighters, c.expected.fighters);
}

// Makes one test of each row, named like CommandLines/OptionsTest.ReadsTheCommandLine/Classic, so
// a single row can be picked with a GoogleTest filter.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionsTest, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<OptionsCase>& param_info) {
      // Without this function the tests would be numbered, and a row added in the middle would
      // rename those after it.
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace ramparo
