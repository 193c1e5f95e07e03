#include "tool/report.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "runtime/fail_places.h"
#include "runtime/program_end.h"
#include "tool/fail_places.h"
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
    case Result::kUndone:
      return json_keys::kUndone;
    case Result::kWouldUndo:
      return "would-undo";
    case Result::kNotUndone:
      return "not-undone";
    case Result::kNothingToUndo:
      return "nothing-to-undo";
    case Result::kHelp:
      break;
  }
  return "error";
}

/// The operation of a step, as JSON names it.
const char* OperationName(FileStep step) {
  switch (step) {
    case FileStep::kEnterDirectory:
      return "enter";
    case FileStep::kOpen:
      return "open";
    case FileStep::kOpenForWriting:
      return "open-for-writing";
    case FileStep::kOpenForReading:
      return "open-for-reading";
    case FileStep::kCreate:
      return "create";
    case FileStep::kRead:
      return "read";
    case FileStep::kStatus:
      return "status";
    case FileStep::kLock:
      return "lock";
    case FileStep::kWrite:
      return "write";
    case FileStep::kReserve:
      return "reserve";
    case FileStep::kSync:
      return "sync";
    case FileStep::kTruncate:
      return "truncate";
    case FileStep::kClose:
      return "close";
  }
  return "open";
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
  if (const std::optional<FailureCause>& cause = error.cause()) {
    JsonObject words;
    words.AddText("operation", OperationName(cause->step))
        .AddText("path", cause->path);
    if (cause->os_error)
      words.AddText("os_error", cause->os_error->name)
          .AddText("os_message", cause->os_error->text);
    if (cause->record) words.AddNumber("sector", *cause->record);
    json.AddObject("cause", words);
  }
  return json;
}

/// A wait as a message gives it: "5 s", "0.25 s".
std::string Seconds(std::chrono::milliseconds wait) {
  const auto ms = wait.count();
  std::string text = std::to_string(ms / 1000);
  if (const auto fraction = ms % 1000; fraction != 0) {
    std::string digits = std::to_string(1000 + fraction).substr(1);
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text + " s";
}

/// Why a write that took fewer bytes than given, with no error, failed.
constexpr char kShortWrite[] = "the write came up short, as on a full medium";

/// "Permission denied (EACCES)", or the program's own reason.
std::string Reason(const RunTimeError& error) {
  const FailureCause& cause = *error.cause();
  if (cause.os_error)
    return cause.os_error->text + " (" + cause.os_error->name + ")";
  if (error.site() == places::kNotRegularFile)
    return "it is not a regular file (a FIFO, a device or a socket)";
  if (error.site() == places::kWrite && cause.step == FileStep::kWrite)
    return kShortWrite;
  if (error.site() == places::kRead)
    return "the system gave back more bytes than were asked for";
  if (error.site() == places::kCutShort)
    return "another program cut the file short, and the record is no longer "
           "whole in it";
  return std::string(MessageText(error.error_number()));
}

/// "sector 500's record in /srv/tw/twdata.dat", or the path alone.
std::string RecordIn(const FailureCause& cause) {
  if (!cause.record) return cause.path;
  return "sector " + std::to_string(*cause.record) + "'s record in " +
         cause.path;
}

/// "fighters 214, owner -32768, mode 1".
std::string FieldsText(const FighterFields& fields) {
  return "fighters " + std::to_string(fields.fighters) + ", owner " +
         std::to_string(fields.owner) + ", mode " +
         std::to_string(fields.mode);
}

/// The fields of the record as a failed put-back left it, where it could
/// be read again whole.
std::optional<FighterFields> FieldsNow(const FailureCause& cause) {
  if (cause.record_now.size() < kFighterFieldsEnd) return std::nullopt;
  SectorRecord record;
  std::copy(cause.record_now.begin(), cause.record_now.end(),
            record.bytes.begin());
  return FighterFields::Of(record);
}

/// What became of the record when the failing step was part of a change.
std::string Aftermath(const FailureCause& cause, const Outcome& outcome) {
  const std::string record =
      cause.record ? "sector " + std::to_string(*cause.record) + "'s record"
                   : "the record";
  switch (cause.change) {
    case FailureCause::Change::kPutBack:
      return "; " + record + " was put back as it was";
    case FailureCause::Change::kNotPutBack: {
      // Two faults in a row: the file is not as it was, and says so.
      const std::optional<FighterFields> now = FieldsNow(cause);
      if (now && *now == outcome.before && cause.left_at_end > 0)
        return "; and the file could not be cut back to its length: " +
               record + " is as it was, but " +
               std::to_string(cause.left_at_end) + " bytes now follow it";
      return "; and " + record + " could not be put back: it now holds " +
             (now ? FieldsText(*now) : "fields that could not be read again") +
             ", where it held " + FieldsText(outcome.before);
    }
    case FailureCause::Change::kNone:
      break;
  }
  switch (cause.step) {
    case FileStep::kWrite:
    case FileStep::kReserve:
    case FileStep::kSync:
    case FileStep::kOpenForWriting:
      return "; nothing was written";
    default:
      return "";
  }
}

/// The line for a failure of the journal's.
std::string JournalCauseLine(const RunTimeError& error,
                             const Outcome& outcome,
                             std::chrono::milliseconds wait) {
  const FailureCause& cause = *error.cause();
  const std::string journal = "the journal " + cause.path;
  const FailSite site = error.site();
  std::string line;
  if (site == places::kJournalDamaged && outcome.journal_damage)
    return "line " + std::to_string(outcome.journal_damage->line) + " of " +
           journal + " is not a journal entry: " +
           outcome.journal_damage->problem + "; nothing was undone";
  if (site == places::kJournalLockHeldElsewhere)
    line = journal + " is locked by another program; gave up after " +
           Seconds(wait) + " (see --wait)";
  else if (site == places::kJournalNotRegular)
    line = "cannot use " + journal + ": it is not a regular file";
  else if (site == places::kJournalFolder || cause.step == FileStep::kCreate)
    line = "cannot create " + journal + ": " + Reason(error);
  else if (cause.step == FileStep::kWrite)
    line = "cannot append to " + journal + ": " +
           (cause.os_error ? Reason(error) : kShortWrite);
  else if (cause.step == FileStep::kSync)
    line = "cannot flush " + journal + ": " + Reason(error);
  else if (cause.step == FileStep::kLock)
    line = "cannot lock " + journal + ": " + Reason(error);
  else if (cause.step == FileStep::kRead || cause.step == FileStep::kStatus)
    line = "cannot read " + journal + ": " + Reason(error);
  else
    line = "cannot open " + journal + ": " + Reason(error);
  // The record a run had changed goes back, or the run never wrote it.
  if (cause.change != FailureCause::Change::kNone)
    return line + Aftermath(cause, outcome);
  return line + (outcome.undo ? "; nothing was undone" : "; nothing was written");
}

/// The one plain line that says why a file operation failed.
std::string FileCauseLine(const RunTimeError& error, const Outcome& outcome,
                          std::chrono::milliseconds wait) {
  const FailureCause& cause = *error.cause();
  if (places::IsJournalPlace(error.site()))
    return JournalCauseLine(error, outcome, wait);
  std::string line;
  switch (cause.step) {
    case FileStep::kEnterDirectory:
      line = "cannot enter " + cause.path + ": " + Reason(error);
      break;
    case FileStep::kOpen:
      line = error.site() == places::kNotRegularFile
                 ? "cannot use " + cause.path + ": " + Reason(error)
                 : "cannot open " + cause.path + ": " + Reason(error);
      break;
    case FileStep::kOpenForWriting:
      line = "cannot open " + cause.path + " for writing: " + Reason(error);
      break;
    case FileStep::kOpenForReading:
      line = "cannot open " + cause.path + " for reading: " + Reason(error);
      break;
    case FileStep::kCreate:
      line = "cannot create " + cause.path + ": " + Reason(error);
      break;
    case FileStep::kRead:
      line = "cannot read " + RecordIn(cause) + ": " + Reason(error);
      break;
    case FileStep::kStatus:
      line = "cannot learn the size of " + cause.path + ": " + Reason(error);
      break;
    case FileStep::kLock:
      line = error.site() == places::kLockHeldElsewhere
                 ? RecordIn(cause) +
                       " is locked by another program; gave up after " +
                       Seconds(wait) + " (see --wait)"
                 : "cannot lock " + RecordIn(cause) + ": " + Reason(error);
      break;
    case FileStep::kWrite:
      line = error.site() == places::kNotRegularFile
                 ? "cannot write to " + cause.path + ": " + Reason(error)
                 : "cannot write " + RecordIn(cause) + ": " + Reason(error);
      break;
    case FileStep::kReserve:
      line = "cannot reserve room for " + RecordIn(cause) + ": " +
             Reason(error);
      break;
    case FileStep::kSync:
      line = "cannot flush " + cause.path + ": " + Reason(error);
      break;
    case FileStep::kTruncate:
      line = "cannot cut " + cause.path + " back to its size: " +
             Reason(error);
      break;
    case FileStep::kClose:
      line = "cannot close " + cause.path + ": " + Reason(error);
      break;
  }
  return line + Aftermath(cause, outcome);
}

/// The one plain line that says why the run failed.
std::string CauseLine(const RunTimeError& error, const Outcome& outcome,
                      std::chrono::milliseconds wait) {
  if (error.cause()) return FileCauseLine(error, outcome, wait);
  const std::string limit = "the limit '" + outcome.limit_text + "'";
  const FailSite site = error.site();
  if (site == places::kFighterCountOverflow)
    return limit +
           " drew a fighter count beyond the 16 bits of a record (a limit "
           "from -32768 to 32768 always fits); nothing was written";
  if (site == runtime_places::kIntegerMarkMismatch)
    return limit +
           " does not fit its type mark: % asks for a whole number from "
           "-32768 to 32767; nothing was written";
  if (site == runtime_places::kLongMarkMismatch)
    return limit +
           " does not fit its type mark: & asks for a whole number within "
           "32 bits; nothing was written";
  if (site == runtime_places::kRadixNumberTooLarge ||
      site == runtime_places::kDecimalNumberTooLarge)
    return limit + " is a number too large to read; nothing was written";
  if (site == places::kOutOfMemory)
    return "memory ran out; nothing was written";
  // The places the tool's own steps never reach.
  return std::string(MessageText(error.error_number())) + " at " +
         FailSiteText(site) + ", a fault of the program's own";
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
    case Result::kNothingToUndo:
      json.AddText("journal", outcome.journal_path);
      return json.Text() + "\n";
    case Result::kUndone:
    case Result::kWouldUndo:
    case Result::kNotUndone:
      json.AddNumber(json_keys::kSector, *outcome.sector)
          .AddNumber(json_keys::kPort, outcome.port)
          .AddText("journal", outcome.journal_path)
          .AddNumber("line", outcome.journal_line);
      if (outcome.result == Result::kNotUndone)
        json.AddObject("expected", FieldsJson(*outcome.expected))
            .AddObject("found", FieldsJson(outcome.before));
      else
        json.AddObject(json_keys::kBefore, FieldsJson(outcome.before))
            .AddObject(json_keys::kAfter, FieldsJson(*outcome.after));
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
  if (outcome.failure) {
    JsonObject error = ErrorJson(*outcome.failure);
    if (outcome.journal_damage)
      error.AddNumber("line", outcome.journal_damage->line)
          .AddText("problem", outcome.journal_damage->problem);
    json.AddObject("error", error);
    const std::optional<FailureCause>& cause = outcome.failure->cause();
    if (cause && cause->change == FailureCause::Change::kNotPutBack) {
      json.AddBool("put_back_failed", true);
      if (const std::optional<FighterFields> now = FieldsNow(*cause))
        json.AddObject("now", FieldsJson(*now));
    }
  }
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
      console.PrintText("Sectors with fighters tied to their own port: " +
                            std::to_string(outcome.survey->tied_to_port),
                        true);
      break;
    case Result::kInvalidCommandLine:
      console.SetColour(28);
      console.PrintText(kInvalidCommandLine, true);
      break;
    case Result::kUndone:
    case Result::kWouldUndo:
      console.PrintText(
          "Sector " + std::to_string(*outcome.sector) +
              ": fighters, owner and mode " +
              (outcome.result == Result::kUndone ? "put back" : "would be "
                                                                "put back") +
              " to " + std::to_string(outcome.after->fighters) + ", " +
              std::to_string(outcome.after->owner) + ", " +
              std::to_string(outcome.after->mode) + ".",
          true);
      break;
    case Result::kNotUndone:
      console.PrintText("Sector " + std::to_string(*outcome.sector) +
                            " has changed since that run; nothing was undone.",
                        true);
      break;
    case Result::kNothingToUndo:
      console.PrintText("Nothing to undo in " + outcome.journal_path + ".",
                        true);
      break;
    case Result::kVersion:
    case Result::kHelp:
    case Result::kError:
      break;
  }
}

}  // namespace

std::string JournalLine(const Outcome& outcome, const UtcTime& time,
                        const std::string& file) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%02dZ",
                time.year, time.month, time.day, time.hour, time.minute,
                time.second, time.hundredth);
  JsonObject json;
  json.AddText(json_keys::kTime, stamp).AddText(json_keys::kFile, file);
  if (outcome.result == Result::kUndone) {
    json.AddText(json_keys::kResult, json_keys::kUndone)
        .AddNumber(json_keys::kUndoes, outcome.journal_line)
        .AddNumber(json_keys::kSector, *outcome.sector)
        .AddNumber(json_keys::kPort, outcome.port);
  } else {
    // The keys of --json's object for the change.
    json.AddText(json_keys::kResult, json_keys::kDone)
        .AddNumber(json_keys::kSector, *outcome.sector)
        .AddNumber(json_keys::kPort, outcome.port)
        .AddNumber(json_keys::kFighters, *outcome.fighters)
        .AddNumber(json_keys::kOwner, *outcome.owner);
  }
  json.AddObject(json_keys::kBefore, FieldsJson(outcome.before))
      .AddObject(json_keys::kAfter, FieldsJson(*outcome.after));
  return json.Text();
}

void AnnounceWait(ConsoleDevice& device, int sector,
                  std::chrono::milliseconds wait) {
  device.WriteStderr("ramparo: sector " + std::to_string(sector) +
                     "'s record is locked by another program; waiting up "
                     "to " +
                     Seconds(wait) + "\n");
}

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
    // The cause stands beside the report, before the key wait.
    EndRunAfterFailure(target.console, target.shown, *outcome.failure, [&] {
      device.WriteStderr(
          "ramparo: " + CauseLine(*outcome.failure, outcome, target.wait) +
          "\n");
    });
  } else {
    DrawEndLines(outcome, target.console);
    target.console.Restore();
  }
  // The record was saved, so the run succeeded; the close's failure is
  // told beside the run's output, not as its result.
  if (outcome.close_failure && !target.json) {
    const FailureCause& cause = *outcome.close_failure->cause();
    device.WriteStderr("ramparo: the record was saved, but closing " +
                       cause.path + " then failed: " +
                       Reason(*outcome.close_failure) + "\n");
  }
  if (target.json) device.WriteStdout(OutcomeJson(outcome));
  return ExitStatusOf(outcome);
}

}  // namespace ramparo
