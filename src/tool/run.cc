#include "tool/run.h"

#include <new>
#include <optional>
#include <string>

#include "runtime/console.h"
#include "runtime/program_end.h"
#include "runtime/run_time_error.h"
#include "tool/command_line.h"
#include "tool/exit_status.h"
#include "tool/fail_places.h"
#include "tool/json_text.h"
#include "tool/options.h"
#include "tool/placement.h"
#include "tool/random_choices.h"
#include "tool/sector_file.h"
#include "tool/startup_screen.h"
#include "tool/survey.h"
#include "tool/usage.h"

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
  void WriteStdout(std::string_view) override {}
  void WriteStderr(std::string_view) override {}
  bool HasScreen() const override { return false; }
  ScreenSize GetScreenSize() const override { return {80, 25}; }
  void WriteScreen(std::string_view) override {}
  void SetEmergencyRestore(std::string_view) override {}
  void WaitForKey() override {}
};

/// How the run ended, for the JSON object.
struct Outcome {
  const char* result = "error";
  PlacementReport placement;
  std::optional<SurveyCounts> survey;
  bool file_found = true;
  std::optional<RunTimeError> error;
  std::optional<ErrorCode> close_fault;
};

constexpr char kInvalidCommandLine[] = "Invalid command line parameters!";

SectorFileOptions FileOptions(const RunOptions& options, Console& console,
                              bool reads_only) {
  SectorFileOptions file_options;
  file_options.directory = options.directory;
  file_options.lock_patience = options.wait;
  file_options.reads_only = reads_only;
  // A wait for a lock held elsewhere must not look like a hang.
  file_options.before_waiting = [&console] { console.Flush(); };
  return file_options;
}

/// The classic run, or its dry run.
int PlaceRun(const RunOptions& options, Platform& platform, Console& console,
             Outcome& outcome) {
  console.ClearScreen();
  const std::string limit_text =
      ExtractLimitText(ReadCommandText(options.tail));
  if (limit_text.empty()) {
    console.SetColour(28);
    console.PrintText(kInvalidCommandLine, true);
    outcome.result = "invalid-command-line";
    return EndRun(console, kExitBadCommandLine);
  }
  ShowStartupScreen(console);

  RandomState random;
  SectorFile file(platform.files, platform.timer,
                  FileOptions(options, console, options.dry_run));
  const PlacementResult result =
      PlacePortFighters(limit_text, console, file, platform.clock, random,
                        options.dry_run, outcome.placement);
  outcome.close_fault = file.close_fault_after_save();
  switch (result) {
    case PlacementResult::kDone:
      outcome.result = "done";
      return EndRun(console, kExitDone);
    case PlacementResult::kDryRun:
      outcome.result = "dry-run";
      return EndRun(console, kExitDone);
    case PlacementResult::kNoFile:
      outcome.file_found = false;
      break;
    case PlacementResult::kNoSectorFound:
      break;
  }
  outcome.result = "no-sector";
  return EndRun(console, kExitNoSector);
}

int SurveyRun(const RunOptions& options, Platform& platform, Console& console,
              ConsoleDevice& shown, Outcome& outcome) {
  SectorFile file(platform.files, platform.timer,
                  FileOptions(options, console, true));
  outcome.result = "survey";
  outcome.survey = SurveySectors(file);
  if (!outcome.survey) {
    outcome.file_found = false;
    outcome.survey = SurveyCounts{};
    shown.WriteStdout("twdata.dat was not found here; nothing was changed.\n");
    return EndRun(console, kExitNoSector);
  }
  const SurveyCounts& counts = *outcome.survey;
  shown.WriteStdout("Sectors with a port: " + std::to_string(counts.ports) +
                    "\nOf those, with no fighters (a run can pick them): " +
                    std::to_string(counts.qualifying) +
                    "\nOf those, with fighters tied to their own port: " +
                    std::to_string(counts.tied_to_port) + "\n");
  return EndRun(console, counts.qualifying > 0 ? kExitDone : kExitNoSector);
}

JsonObject ErrorJson(uint16_t error_number, FailSite site) {
  const int number = (error_number & 0xFF00) == kToolFailureClass
                         ? error_number & 0xFF
                         : error_number;
  JsonObject error;
  error.AddNumber("number", number)
      .AddText("message", MessageText(error_number))
      .AddText("address", FailSiteText(site));
  return error;
}

std::string OutcomeJson(const Outcome& outcome) {
  JsonObject json;
  json.AddText("result", outcome.result);
  const std::string_view result = outcome.result;
  if (result == "invalid-command-line") {
    json.AddText("message", kInvalidCommandLine);
    return json.Text() + "\n";
  }
  if (result == "no-sector" || result == "survey")
    json.AddBool("file_found", outcome.file_found);
  if (outcome.survey) {
    json.AddNumber("ports", outcome.survey->ports)
        .AddNumber("qualifying", outcome.survey->qualifying)
        .AddNumber("tied_to_port", outcome.survey->tied_to_port);
  }
  const PlacementReport& placement = outcome.placement;
  if (placement.sector) {
    json.AddNumber("sector", *placement.sector)
        .AddNumber("port", placement.port);
    if (placement.fighters) json.AddNumber("fighters", *placement.fighters);
    if (placement.owner) json.AddNumber("owner", *placement.owner);
    JsonObject before;
    before.AddNumber("fighters", placement.fighters_before)
        .AddNumber("owner", placement.owner_before)
        .AddNumber("mode", placement.mode_before);
    json.AddObject("before", before);
  }
  if (outcome.error)
    json.AddObject("error", ErrorJson(outcome.error->error_number(),
                                      outcome.error->site()));
  if (outcome.close_fault)
    json.AddObject("close_error",
                   ErrorJson(static_cast<uint16_t>(kToolFailureClass +
                                                   *outcome.close_fault),
                             places::kClose));
  return json.Text() + "\n";
}

/// The record was saved, so the run succeeded; the close's failure is
/// told beside the run's output, not as its result.
void WarnOfLateClose(ConsoleDevice& device, const Outcome& outcome) {
  if (!outcome.close_fault) return;
  device.WriteStderr(
      "ramparo: the record was saved, but closing twdata.dat then failed: " +
      std::string(MessageText(kToolFailureClass + *outcome.close_fault)) +
      "\n");
}

}  // namespace

int RunRamparo(const std::vector<std::string>& arguments, Platform& platform) {
  ConsoleDevice& device = platform.console;
  RunOptions options;
  const std::optional<std::string> mistake = ParseOptions(arguments, &options);
  if (!options.json) EchoNo87(platform);
  if (mistake) {
    // Nothing is opened, created or touched.
    device.WriteStderr("ramparo: " + *mistake + "\nTry 'ramparo --help'.\n");
    if (options.json) {
      JsonObject json;
      json.AddText("result", "invalid-command-line").AddText("message", *mistake);
      device.WriteStdout(json.Text() + "\n");
    }
    return kExitBadCommandLine;
  }
  if (options.help) {
    device.WriteStdout(UsageText());
    return kExitDone;
  }
  if (options.version) {
    if (options.json) {
      JsonObject json;
      json.AddText("result", "version").AddText("version", RAMPARO_VERSION);
      device.WriteStdout(json.Text() + "\n");
    } else {
      device.WriteStdout(VersionText());
    }
    return kExitDone;
  }

  SilentConsoleDevice silent;
  ConsoleDevice& shown = options.json ? silent : device;
  Console console(
      shown,
      ChooseScreenStyle(shown.HasScreen(), shown.ScreenTakesControlSequences(),
                        platform.get_env("TERM"), platform.get_env("NO_COLOR"),
                        platform.get_env("COLORTERM")));
  Outcome outcome;
  int status;
  try {
    try {
      status = options.survey
                   ? SurveyRun(options, platform, console, shown, outcome)
                   : PlaceRun(options, platform, console, outcome);
    } catch (const std::bad_alloc&) {
      throw RunTimeError(kToolFailureClass + kOutOfMemory,
                         places::kOutOfMemory);
    }
  } catch (const RunTimeError& error) {
    outcome.result = "error";
    outcome.error = error;
    status = EndRunAfterFailure(console, shown, error);
  }
  if (options.json)
    device.WriteStdout(OutcomeJson(outcome));
  else
    WarnOfLateClose(device, outcome);
  return status;
}

}  // namespace ramparo
