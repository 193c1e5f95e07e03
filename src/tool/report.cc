#include "tool/report.h"

#include <string>

#include "runtime/program_end.h"
#include "tool/json_text.h"
#include "tool/usage.h"

namespace ramparo {

namespace {

constexpr char kInvalidCommandLine[] = "Invalid command line parameters!";
constexpr char kNoFile[] = "twdata.dat was not found here; nothing was changed.";

const char* ResultName(Result result) {
  switch (result) {
    case Result::kDone:
      return "done";
    case Result::kDryRun:
      return "dry-run";
    case Result::kNoSector:
      return "no-sector";
    case Result::kSurvey:
      return "survey";
    case Result::kError:
      return "error";
    case Result::kInvalidCommandLine:
      return "invalid-command-line";
    case Result::kVersion:
      return "version";
    case Result::kHelp:
      break;
  }
  return "error";
}

JsonObject ErrorJson(const RunTimeError& error) {
  const uint16_t error_number = error.error_number();
  const int number = (error_number & 0xFF00) == kToolFailureClass
                         ? error_number & 0xFF
                         : error_number;
  JsonObject json;
  json.AddNumber("number", number)
      .AddText("message", MessageText(error_number))
      .AddText("address", FailSiteText(error.site()));
  return json;
}

JsonObject FieldsJson(const FighterFields& fields) {
  JsonObject json;
  json.AddNumber("fighters", fields.fighters)
      .AddNumber("owner", fields.owner)
      .AddNumber("mode", fields.mode);
  return json;
}

std::string OutcomeJson(const Outcome& outcome) {
  JsonObject json;
  json.AddText("result", ResultName(outcome.result));
  switch (outcome.result) {
    case Result::kInvalidCommandLine:
      json.AddText("message", outcome.mistake.empty() ? kInvalidCommandLine
                                                      : outcome.mistake);
      return json.Text() + "\n";
    case Result::kVersion:
      json.AddText("version", RAMPARO_VERSION);
      return json.Text() + "\n";
    case Result::kNoSector:
    case Result::kSurvey:
      json.AddBool("file_found", outcome.file_found);
      break;
    default:
      break;
  }
  if (outcome.survey) {
    json.AddNumber("ports", outcome.survey->ports)
        .AddNumber("qualifying", outcome.survey->qualifying)
        .AddNumber("tied_to_port", outcome.survey->tied_to_port);
  }
  if (outcome.sector) {
    json.AddNumber("sector", *outcome.sector).AddNumber("port", outcome.port);
    if (outcome.fighters) json.AddNumber("fighters", *outcome.fighters);
    if (outcome.owner) json.AddNumber("owner", *outcome.owner);
    json.AddObject("before", FieldsJson(outcome.before));
  }
  if (outcome.failure) json.AddObject("error", ErrorJson(*outcome.failure));
  if (outcome.close_failure)
    json.AddObject("close_error", ErrorJson(*outcome.close_failure));
  return json.Text() + "\n";
}

/// The screen's last lines, in the colour of their kind.
void DrawEndLines(const Outcome& outcome, Console& console) {
  switch (outcome.result) {
    case Result::kDone:
    case Result::kDryRun:
      console.SetColour(10);
      console.PrintText("", true);
      console.PrintText(outcome.result == Result::kDone
                            ? "Done! "
                            : "Nothing was written (dry run).",
                        true);
      break;
    case Result::kNoSector:
      console.SetColour(12);
      console.PrintText(outcome.file_found
                            ? "No sector with a port and no fighters was found."
                            : kNoFile,
                        true);
      break;
    case Result::kSurvey:
      if (!outcome.file_found) {
        console.PrintText(kNoFile, true);
        break;
      }
      console.PrintText(
          "Sectors with a port: " + std::to_string(outcome.survey->ports), true);
      console.PrintText("Of those, with no fighters (a run can pick them): " +
                            std::to_string(outcome.survey->qualifying),
                        true);
      console.PrintText("Of those, with fighters tied to their own port: " +
                            std::to_string(outcome.survey->tied_to_port),
                        true);
      break;
    case Result::kInvalidCommandLine:
      console.SetColour(28);
      console.PrintText(kInvalidCommandLine, true);
      break;
    case Result::kVersion:
    case Result::kHelp:
    case Result::kError:
      break;
  }
}

}  // namespace

int ReportOutcome(const Outcome& outcome, const ReportTarget& target) {
  ConsoleDevice& device = target.device;
  if (outcome.result == Result::kInvalidCommandLine &&
      !outcome.mistake.empty()) {
    // A mistake in the options: nothing was opened, created or touched.
    device.WriteStderr("ramparo: " + outcome.mistake +
                       "\nTry 'ramparo --help'.\n");
  } else if (outcome.result == Result::kHelp) {
    device.WriteStdout(UsageText());
    return ExitStatusOf(outcome);
  } else if (outcome.result == Result::kVersion) {
    if (!target.json) device.WriteStdout(VersionText());
  } else if (outcome.result == Result::kError) {
    EndRunAfterFailure(target.console, target.shown, *outcome.failure);
  } else {
    DrawEndLines(outcome, target.console);
    target.console.Restore();
  }
  // The record was saved, so the run succeeded; the close's failure is
  // told beside the run's output, not as its result.
  if (outcome.close_failure && !target.json)
    device.WriteStderr(
        "ramparo: the record was saved, but closing twdata.dat then failed: " +
        std::string(MessageText(outcome.close_failure->error_number())) +
        "\n");
  if (target.json) device.WriteStdout(OutcomeJson(outcome));
  return ExitStatusOf(outcome);
}

}  // namespace ramparo
