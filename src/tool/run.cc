#include "tool/run.h"

#include <optional>
#include <string>

#include "runtime/console.h"
#include "tool/cli/command_line.h"
#include "tool/journal/journal.h"
#include "tool/cli/option_table.h"
#include "tool/cli/options.h"
#include "tool/report/outcome.h"
#include "tool/record/draw_times.h"
#include "tool/record/placement.h"
#include "tool/report/printable_name.h"
#include "tool/record/random_choices.h"
#include "tool/report/report.h"
#include "tool/record/sector_file.h"
#include "tool/cli/startup_screen.h"
#include "tool/record/survey.h"
#include "tool/journal/history.h"
#include "tool/journal/undo.h"

namespace ramparo {

namespace {

/// With NO87 set, its value (after leading blanks) comes first on
/// standard output.
void EchoNo87(Platform& platform) {
  const char* value = platform.get_env("NO87");
  if (value == nullptr) return;
  std::string_view text(value);
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return;
  std::string line(text.substr(start));
  line += "\r\n";
  platform.console.WriteStdout(line);
}

/// With --json the screen texts, the error report and the key wait make
/// way for the one JSON object.
class SilentConsoleDevice final : public ConsoleDevice {
 public:
  bool StdinIsConsole() const override { return false; }
  bool StdoutIsConsole() const override { return false; }
  int32_t WriteStdout(std::string_view) override { return 0; }
  void WriteStderr(std::string_view) override {}
  bool HasScreen() const override { return false; }
  ScreenSize GetScreenSize() const override { return {80, 25}; }
  void WriteScreen(std::string_view) override {}
  void SetEmergencyRestore(std::string_view) override {}
  void WaitForKey() override {}
};

/// How a lock held elsewhere is waited for: what the run printed shows,
/// and the wait is told, so that it does not look like a hang.
LockWaiting Waiting(const RunOptions& options, Console& console,
                    ConsoleDevice& device) {
  LockWaiting waiting;
  waiting.patience = options.wait;
  waiting.announce = [&console, &device,
                      wait = options.wait](const LockSubject& subject) {
    console.Flush();
    AnnounceWait(device, subject, wait);
  };
  return waiting;
}

SectorFileOptions FileOptions(const RunOptions& options, Console& console,
                              ConsoleDevice& device, FileUse use) {
  SectorFileOptions file_options;
  file_options.directory = options.directory;
  file_options.waiting = Waiting(options, console, device);
  file_options.use = use;
  return file_options;
}

/// A journal that is twdata.dat, or the file a standard stream goes to,
/// refused before anything is opened for writing.
std::optional<Outcome> RefuseJournal(Journal& journal, SectorFile& file) {
  std::optional<FileIdentity> identity = file.LookUpIdentity();
  std::optional<std::string> refusal =
      journal.Refusal({identity, file.LookUpFolderIdentity()});
  if (!refusal) return std::nullopt;
  Outcome outcome;
  outcome.kind = CommandLineRefused{std::move(*refusal), ""};
  return outcome;
}

/// Why a command line holds no limit: none was given, a prefix stands
/// apart from its number, or an option took the only one as its value.
std::string NoLimitWord(const RunOptions& options) {
  if (!options.took_next.empty())
    return "no limit was left: option '" + options.took_next + "' took " +
           QuotedArgument(options.taken) + " as its value; write " +
           options.joined_form + ", and the limit apart (see ramparo --help)";
  if (std::optional<std::string> apart = PrefixWithoutNumber(options.tail))
    return *apart;
  return "give a limit such as /F250, or " +
         WrittenWithValue(OptionId::kFighters) + " with " +
         WrittenWithValue(OptionId::kSector);
}

/// The classic run, or its dry run.
Outcome PlaceRun(const RunOptions& options, Platform& platform,
                 Console& console) {
  ConsoleDevice& device = platform.console;
  RandomState random;
  SectorFile file(platform.files, platform.timer,
                  FileOptions(options, console, device,
                              options.dry_run ? FileUse::kRehearses
                                              : FileUse::kWrites));
  const std::string limit_text =
      ExtractLimitText(ReadCommandText(options.tail));
  // --fighters stands in for the limit.
  const bool has_count = options.fighters || !limit_text.empty();
  std::optional<Journal> journal;
  if (!options.journal.empty() && has_count) {
    // Before the screen is touched, as for any other mistake.
    journal.emplace(platform.files, platform.timer, options.journal,
                    Waiting(options, console, device), options.dry_run);
    if (std::optional<Outcome> refused = RefuseJournal(*journal, file))
      return *refused;
  }
  console.ClearScreen();
  if (!has_count) {
    Outcome outcome;
    outcome.kind = CommandLineRefused{"", NoLimitWord(options)};
    return outcome;
  }
  ShowStartupScreen(console);
  PlacementChoices choices;
  if (options.exclude) choices.excluded = &*options.exclude;
  choices.sector = options.sector;
  choices.fighters = options.fighters;
  // --clock stands in for the time of day; the journal's time stays real.
  std::optional<NamedClock> named;
  if (options.clock) named.emplace(*options.clock, platform.clock);
  Clock& clock = named ? *named : platform.clock;
  Outcome outcome = PlacePortFighters(
      {console, file, clock, random, journal ? &*journal : nullptr},
      limit_text, choices);
  outcome.notes = LimitNotes(options.tail);
  if (journal) outcome.journal_line = journal->appended_line();
  return outcome;
}

Outcome UndoRun(const RunOptions& options, Platform& platform,
                Console& console) {
  const FileUse use =
      options.dry_run ? FileUse::kRehearses : FileUse::kWrites;
  SectorFile file(platform.files, platform.timer,
                  FileOptions(options, console, platform.console, use));
  Journal journal(platform.files, platform.timer, options.journal,
                  Waiting(options, console, platform.console), options.dry_run);
  if (std::optional<Outcome> refused = RefuseJournal(journal, file))
    return *refused;
  if (options.undo_steps)
    return UndoChangesInSteps(file, journal, platform.clock,
                              *options.undo_steps);
  return UndoNewestChange(file, journal, platform.clock);
}

/// --history: the journal locked as an undo locks it, twdata.dat read.
Outcome HistoryRun(const RunOptions& options, Platform& platform,
                   Console& console) {
  SectorFile file(platform.files, platform.timer,
                  FileOptions(options, console, platform.console,
                              FileUse::kReadsOnly));
  Journal journal(platform.files, platform.timer, options.journal,
                  Waiting(options, console, platform.console), false);
  if (std::optional<Outcome> refused = RefuseJournal(journal, file))
    return *refused;
  return ListHistory(file, journal, *options.history);
}

}  // namespace

int RunRamparo(const std::vector<std::string>& arguments,
               Platform& real_platform) {
  // Every write to standard output goes through `device`, so that its loss
  // is told.
  WatchedStdout device(real_platform.console);
  Platform platform{device, real_platform.files, real_platform.clock,
                    real_platform.timer, real_platform.get_env};
  RunOptions options;
  const std::optional<std::string> mistake = ParseOptions(arguments, &options);
  if (!options.json) EchoNo87(platform);
  SilentConsoleDevice silent;
  ConsoleDevice& shown =
      options.json ? static_cast<ConsoleDevice&>(silent) : device;
  // The survey's and the undo's lines are plain text: no colours, not even
  // on a terminal.
  const ScreenStyle style =
      (options.survey || options.undo || options.history) && shown.HasScreen()
          ? ScreenStyle::kPlain
          : ChooseScreenStyle(shown.HasScreen(),
                              shown.ScreenTakesControlSequences(),
                              platform.get_env("TERM"),
                              platform.get_env("NO_COLOR"),
                              platform.get_env("COLORTERM"));
  Console console(shown, style);
  Outcome outcome;
  if (mistake) {
    outcome.kind = CommandLineRefused{*mistake, ""};
  } else if (options.help) {
    outcome.kind = HelpShown{};
  } else if (options.version) {
    outcome.kind = VersionShown{};
  } else if (options.undo) {
    outcome = UndoRun(options, platform, console);
  } else if (options.history) {
    outcome = HistoryRun(options, platform, console);
  } else if (options.survey) {
    SectorFile file(platform.files, platform.timer,
                    FileOptions(options, console, device, FileUse::kReadsOnly));
    const SectorSet* excluded = options.exclude ? &*options.exclude : nullptr;
    outcome = options.sector
                  ? ShowSector(file, *options.sector, excluded)
                  : SurveySectors(file, excluded, options.list);
  } else {
    outcome = PlaceRun(options, platform, console);
  }
  return ReportOutcome(outcome,
                       {console, shown, device, options.json, options.wait});
}

}  // namespace ramparo
