/*
 * Tells how a run ended: in lines on the screen and on stderr, in one JSON object on stdout where
 * asked for, and in the exit status. ReportOutcome leads: it writes the notes, takes the branch
 * for the result, then adds a failed close and the JSON. The words for a failure are built in
 * layers, from CauseLine through FileCauseLine to JournalCauseLine, with what became of the record
 * and of the journal's line joined at the end. The helpers only read the outcome, and several
 * dereference optional fields that its result must have filled.
 */
#include "tool/report.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "runtime/fail_places.h"
#include "runtime/program_end.h"
#include "tool/fail_places.h"
#include "tool/json_text.h"
#include "tool/printable_name.h"
#include "tool/usage.h"

namespace ramparo {

namespace keys = journal_keys;

namespace {

constexpr char kInvalidCommandLine[] = "Invalid command line parameters!";

const char* ResultName(Result result) {
  switch (result) {
    case Result::kDone:
      return "done";
    case Result::kDryRun:
      return "dry-run";
    case Result::kNoSector:
      return "no-sector";
    case Result::kSectorUnqualified:
      return "sector-unqualified";
    case Result::kSurvey:
      return "survey";
    case Result::kError:
      return "error";
    case Result::kInvalidCommandLine:
      return "invalid-command-line";
    case Result::kVersion:
      return "version";
    // Results that a journal entry can also have take their word from EntryResultName, so there is
    // one place to change it. The would-undo results, which a dry run gives, are spelled out here.
    case Result::kUndone:
      return EntryResultName(EntryKind::kUndone);
    case Result::kWouldUndo:
      return "would-undo";
    case Result::kUndoneTorn:
      return EntryResultName(EntryKind::kUndoneTorn);
    case Result::kWouldUndoTorn:
      return "would-undo-torn";
    case Result::kAlreadyAsBefore:
      return EntryResultName(EntryKind::kAlreadyAsBefore);
    case Result::kNotUndone:
      return EntryResultName(EntryKind::kNotUndone);
    case Result::kNothingToUndo:
      return "nothing-to-undo";
    // Help has no word of its own: ReportOutcome returns for it before any JSON is built.
    case Result::kHelp:
      break;
  }
  return "error";
}

/// The operation of a step, as JSON names it.
const char* OperationName(FileStep step, const Aftermath& aftermath) {
  // The flag has to be tested first. Reserving room has no FileStep of its own, and FileCauseLine
  // looks for it under kWrite, so the step alone would name the wrong operation.
  if (aftermath.reserving) return "reserve";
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
    case FileStep::kSync:
      return "sync";
    case FileStep::kClose:
      return "close";
  }
  return "open";
}

// Without an aftermath, as for a failed close, the operation is named by its step alone and no
// sector is given.
JsonObject ErrorJson(const RunTimeError& error,
                     const Aftermath& aftermath = {}) {
  const uint16_t error_number = error.error_number();
  // A number whose high byte is kToolFailureClass is one of the tool's own, and only its low byte
  // is shown: a low byte of 0x4B gives 75. Any other number is shown whole.
  const int number = (error_number & 0xFF00) == kToolFailureClass
                         ? error_number & 0xFF
                         : error_number;
  JsonObject json;
  json.AddNumber("number", number)
      .AddText("message", MessageText(error_number))
      .AddText("address", FailSiteText(error.site()));
  // An error without a cause has only its number, message and address. Within a cause, the OS's
  // name and text appear only when the OS gave an error.
  if (const std::optional<FailureCause>& cause = error.cause()) {
    JsonObject words;
    words.AddText("operation", OperationName(cause->step, aftermath))
        .AddText("path", cause->path);
    if (cause->os_error)
      words.AddText("os_error", cause->os_error->name)
          .AddText("os_message", cause->os_error->text);
    // The cause itself decides whether its reason belongs in the JSON; the plain line may use a
    // reason that is left out here.
    if (cause->reason_in_json) words.AddText("reason", cause->reason);
    if (aftermath.sector) words.AddNumber(keys::kSector, *aftermath.sector);
    json.AddObject("cause", words);
  }
  return json;
}

/// A wait as a message gives it: "5 s", "0.25 s".
std::string Seconds(std::chrono::milliseconds wait) {
  // Whole seconds come from the division and the rest from the remainder: 250 ms gives 0 and 250,
  // which ends as "0.25 s", while 5000 ms has no remainder and ends as "5 s".
  const auto ms = wait.count();
  std::string text = std::to_string(ms / 1000);
  if (const auto fraction = ms % 1000; fraction != 0) {
    // Adding 1000 and dropping the first digit keeps the leading zeros: 50 becomes "1050", then
    // "050", then "05", for "0.05 s". The fraction is not 0 here, so stripping zeros stops at
    // another digit before the text runs empty.
    std::string digits = std::to_string(1000 + fraction).substr(1);
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text + " s";
}

/// "Permission denied (EACCES)", or the program's own reason.
std::string Reason(const RunTimeError& error) {
  // The error must have a cause; callers test for one or rely on it. The OS's words come first,
  // then the program's reason, then the general message for the number, so the line does not end
  // in an empty reason.
  const FailureCause& cause = *error.cause();
  if (cause.os_error)
    return cause.os_error->text + " (" + cause.os_error->name + ")";
  if (!cause.reason.empty()) return cause.reason;
  return std::string(MessageText(error.error_number()));
}

/// "sector 500's record in /srv/tw/twdata.dat", or the path alone.
std::string RecordIn(const FailureCause& cause, const Aftermath& aftermath) {
  if (!aftermath.sector) return cause.path;
  return "sector " + std::to_string(*aftermath.sector) + "'s record in " +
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
std::optional<FighterFields> FieldsNow(const Aftermath& aftermath) {
  // FighterMode ends at byte 120, so a shorter copy lacks at least part of the fields and counts
  // as unread. A longer one may still stop before 126, and the bytes it lacks stay 0 in the
  // record. It must not exceed 126 bytes, as the copy below runs to its end.
  if (aftermath.record_now.size() < kFighterFieldsEnd) return std::nullopt;
  SectorRecord record;
  std::copy(aftermath.record_now.begin(), aftermath.record_now.end(),
            record.bytes.begin());
  return FighterFields::Of(record);
}

/// Why a journal line could not be taken back out.
std::string LineLeftReason(const LineLeft& left) {
  // Without an OS error the line was left on purpose, because the journal had grown behind it.
  if (left.error) return left.error->text + " (" + left.error->name + ")";
  return "another program added to the journal meanwhile";
}

/// What became of the journal's line for a change that failed, where it
/// stays: kept, as the change stays in the file, or left behind.
std::string JournalLineAftermath(const Aftermath& aftermath) {
  const LineLeft& left = aftermath.line_left;
  if (left.line == 0 || aftermath.change == ChangeFate::kKept) return "";
  const std::string line = "line " + std::to_string(left.line);
  // A line that was kept still describes what may be in the file, so --undo has a use for it. One
  // that was merely left behind names a change that is gone, and the text below warns of that
  // instead.
  if (left.kept)
    return "; its " + line + " stays in the journal " + left.journal_path +
           ", so that --undo can put it back";
  return "; but " + line + " could not be taken back out of the journal " +
         left.journal_path + ": " + LineLeftReason(left) +
         "; it names a change that is not in the file, which --undo will "
         "find as it was";
}

/// What became of the record when the failing step was part of a change.
std::string ChangeAftermath(const FailureCause& cause,
                            const Aftermath& aftermath,
                            const Outcome& outcome) {
  const std::string record =
      aftermath.sector
          ? "sector " + std::to_string(*aftermath.sector) + "'s record"
          : "the record";
  switch (aftermath.change) {
    case ChangeFate::kPutBack:
      return "; " + record + " was put back as it was";
    case ChangeFate::kNotPutBack: {
      // Two faults in a row: the file is not as it was, and says so.
      const std::optional<FighterFields> now = FieldsNow(aftermath);
      // The three fighter fields read as they did before the run and bytes are left over, so it
      // was the shortening of the file that failed, not the put-back of the record. In other cases
      // the message sets the fields found now beside those found at first, or says that they could
      // not be read again.
      if (now && *now == outcome.found && aftermath.left_at_end > 0)
        return "; and the file could not be cut back to its length: " +
               record + " is as it was, but " +
               std::to_string(aftermath.left_at_end) + " bytes now follow it";
      return "; and " + record + " could not be put back: it now holds " +
             (now ? FieldsText(*now) : "fields that could not be read again") +
             ", where it held " + FieldsText(outcome.found);
    }
    case ChangeFate::kKept: {
      // The journal's line could not be taken out, and says the change was
      // made: the file holds it still, and agrees.
      const std::optional<FighterFields> now = FieldsNow(aftermath);
      const LineLeft& left = aftermath.line_left;
      return "; and line " + std::to_string(left.line) +
             " could not be taken back out of the journal " +
             left.journal_path + ": " + LineLeftReason(left) + "; so " +
             record + " stays as that line says" +
             (now ? ", with " + FieldsText(*now) : std::string());
    }
    case ChangeFate::kNone:
      break;
  }
  // Reached only when no change had begun. Steps that lead to a write then say that nothing was
  // written; for the others, such as a read, the line makes no such statement.
  switch (cause.step) {
    case FileStep::kWrite:
    case FileStep::kSync:
    case FileStep::kOpenForWriting:
      return "; nothing was written";
    default:
      return "";
  }
}

/// "the file system of /mnt/tw gives no record locks (ENOLCK)".
std::string NoRecordLocksLine(const FailureCause& cause) {
  // The reason is a whole statement that already names its subject, so callers put no "cannot
  // lock" before it. The OS's name for the error is added only where there is one.
  return cause.reason +
         (cause.os_error ? " (" + cause.os_error->name + ")" : std::string());
}

/// "line 7 of the journal /srv/tw/changes.log is not a journal entry: …".
std::string DamageText(const JournalDamage& damage, const std::string& path) {
  return "line " + std::to_string(damage.line) + " of the journal " + path +
         " is not a journal entry: " + damage.problem;
}

std::string MendAdvice(const JournalDamage& damage) {
  return "mend or remove line " + std::to_string(damage.line) +
         ", then undo again";
}

/// The line for a failure of the journal's.
std::string JournalCauseLine(const RunTimeError& error,
                             const Aftermath& aftermath,
                             const Outcome& outcome,
                             std::chrono::milliseconds wait) {
  // The caller must pass an error with a cause, whose path CauseLine has already made printable.
  // Places are tested before steps, because a place says more: a folder's flush moved below the
  // kSync test could be told as a flush of the journal.
  const FailureCause& cause = *error.cause();
  const std::string journal = "the journal " + cause.path;
  const FailSite site = error.site();
  std::string line;
  // Refused for what another user could have made of it: the whole line.
  if (site == places::kJournalUntrustedLink) return journal + " is " + cause.reason;
  // This reason has to bring its own verb, while the reason for a link above follows "is".
  if (site == places::kJournalUntrusted) return journal + " " + cause.reason;
  // The undo stops at the damaged line before it changes the record, so no aftermath is added.
  // Should the details of the damage be absent, the error goes on to the general lines below.
  if (site == places::kJournalDamaged && outcome.journal_damage)
    return DamageText(*outcome.journal_damage, cause.path) +
           "; nothing was undone; " + MendAdvice(*outcome.journal_damage);
  if (site == places::kJournalLockHeldElsewhere)
    line = journal + " is locked by another program; gave up after " +
           Seconds(wait) + " (see --wait)";
  else if (site == places::kJournalNotRegular)
    line = "cannot use " + journal + ": it is not a regular file";
  else if (site == places::kJournalFolderSync)
    line = "cannot flush the folder of " + journal + ", which this run made: " +
           Reason(error);
  else if (site == places::kJournalFolder || cause.step == FileStep::kCreate)
    line = "cannot create " + journal + ": " + Reason(error);
  else if (cause.step == FileStep::kWrite)
    line = "cannot append to " + journal + ": " + Reason(error);
  else if (cause.step == FileStep::kSync)
    line = "cannot flush " + journal + ": " + Reason(error);
  else if (cause.step == FileStep::kLock && !cause.reason.empty())
    line = NoRecordLocksLine(cause);
  else if (cause.step == FileStep::kLock)
    line = "cannot lock " + journal + ": " + Reason(error);
  else if (cause.step == FileStep::kRead || cause.step == FileStep::kStatus)
    line = "cannot read " + journal + ": " + Reason(error);
  else
    line = "cannot open " + journal + ": " + Reason(error);
  // The record a run had changed goes back, or the run never wrote it.
  if (aftermath.change != ChangeFate::kNone)
    return line + ChangeAftermath(cause, aftermath, outcome) +
           JournalLineAftermath(aftermath);
  // The word depends on the kind of run, as an undo did not undo and any other run did not write.
  // A line may have been left in the journal even though no change to the record began, so its
  // aftermath is added here too.
  return line + (outcome.undo ? "; nothing was undone" : "; nothing was written") +
         JournalLineAftermath(aftermath);
}

/// The one plain line that says why a file operation failed.
std::string FileCauseLine(const RunTimeError& error,
                          const Aftermath& aftermath, const Outcome& outcome,
                          std::chrono::milliseconds wait) {
  const FailureCause& cause = *error.cause();
  // The journal's failures use the same FileStep values as those of twdata.dat, so the place has
  // to sort them out before the switch; otherwise a full journal would be told as a failed write
  // of a record.
  if (places::IsJournalPlace(error.site()))
    return JournalCauseLine(error, aftermath, outcome, wait);
  if (error.site() == places::kUntrustedLink)
    return cause.path + " is " + cause.reason;
  // The path stands behind "in" here, so the reason carries the name of what was not found.
  // Returning at once leaves out the aftermath, as there was no file to change.
  if (error.site() == places::kNoSectorFile)
    return cause.reason + " in " + cause.path + "; nothing was changed or created";
  std::string line;
  switch (cause.step) {
    case FileStep::kEnterDirectory:
      line = "cannot enter " + cause.path + ": " + Reason(error);
      break;
    case FileStep::kOpen:
    // twdata.dat is never made: a failure of its own names no creation.
    case FileStep::kCreate:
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
    case FileStep::kRead:
      line =
          "cannot read " + RecordIn(cause, aftermath) + ": " + Reason(error);
      break;
    case FileStep::kStatus:
      line = "cannot learn the size of " + cause.path + ": " + Reason(error);
      break;
    case FileStep::kLock:
      // A lock failure with a reason of the program's own is the case of a file system without
      // record locks. It returns here, so it has to say itself that nothing was written or undone.
      if (!cause.reason.empty())
        return NoRecordLocksLine(cause) +
               (outcome.undo ? "; nothing was undone" : "; nothing was written");
      // The time given is the wait the run was allowed, handed down from the report's target, not
      // one measured here.
      line = error.site() == places::kLockHeldElsewhere
                 ? RecordIn(cause, aftermath) +
                       " is locked by another program; gave up after " +
                       Seconds(wait) + " (see --wait)"
                 : "cannot lock " + RecordIn(cause, aftermath) + ": " +
                       Reason(error);
      break;
    case FileStep::kWrite:
      // The reservation comes ahead of the first byte of a record that lengthens the file, and
      // fails under the same step as the write. The flag must be tested first to keep the two
      // apart.
      if (aftermath.reserving)
        line = "cannot reserve room for " + RecordIn(cause, aftermath) + ": " +
               Reason(error);
      else if (error.site() == places::kNotRegularFile)
        line = "cannot write to " + cause.path + ": " + Reason(error);
      else
        line = "cannot write " + RecordIn(cause, aftermath) + ": " +
               Reason(error);
      break;
    case FileStep::kSync:
      line = "cannot flush " + cause.path + ": " + Reason(error);
      break;
    case FileStep::kClose:
      line = "cannot close " + cause.path + ": " + Reason(error);
      break;
  }
  // Both parts are empty when there is nothing to tell, so a plain failure ends after its reason.
  // Each begins with its own semicolon, which is why none is added here.
  return line + ChangeAftermath(cause, aftermath, outcome) +
         JournalLineAftermath(aftermath);
}

/// "the limit '25O'", quoted as an argument is.
std::string TheLimit(const Outcome& outcome) {
  return "the limit " + QuotedArgument(outcome.limit_text);
}

/// The one plain line that says why the run failed.
std::string CauseLine(const RunTimeError& error, const Aftermath& aftermath,
                      const Outcome& outcome, std::chrono::milliseconds wait) {
  if (error.cause()) {
    // The paths as a message prints them.
    FailureCause cause = *error.cause();
    // The changes are made to copies, as the outcome is still needed with its own paths for the
    // JSON. The error is built anew with the same number and place, since the lines below are
    // chosen by them.
    cause.path = PrintableName(cause.path);
    Aftermath printable = aftermath;
    printable.line_left.journal_path =
        PrintableName(printable.line_left.journal_path);
    return FileCauseLine(
        RunTimeError(error.error_number(), error.site(), std::move(cause)),
        printable, outcome, wait);
  }
  // From here on the error has no cause, so only its place can tell what happened. Most of these
  // places concern the limit, which is quoted as it was typed.
  const std::string limit = TheLimit(outcome);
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

/// "Sector 874 has no port", or why else the named sector cannot take
/// fighters.
std::string UnqualifiedText(const Outcome& outcome) {
  // The sector must be set. The port is tested first, as in ShowSector, so a sector with neither a
  // port nor room for fighters is told as having no port.
  const std::string sector = "Sector " + std::to_string(*outcome.sector);
  if (outcome.port == 0) return sector + " has no port";
  return sector + " already has fighters (" +
         std::to_string(outcome.found.fighters) + ")";
}

std::string OutcomeJson(const Outcome& outcome) {
  // Each way out gives one object and a line end. Results with a fixed set of keys return from
  // inside the switch; the others break out to the shared part below, which adds a group of keys
  // only where the outcome holds its values. A new result that returns early must add its own
  // close_error.
  JsonObject json;
  json.AddText(keys::kResult, ResultName(outcome.result));
  switch (outcome.result) {
    case Result::kInvalidCommandLine:
      // A mistake in the options, or the word for a missing limit.
      json.AddText("message", !outcome.mistake.empty() ? outcome.mistake
                                                       : outcome.no_limit);
      return json.Text() + "\n";
    case Result::kVersion:
      json.AddText("version", RAMPARO_VERSION);
      return json.Text() + "\n";
    case Result::kNothingToUndo:
      json.AddText("journal", outcome.journal_path)
          .AddBool("journal_found", outcome.journal_found)
          .AddText(keys::kFile, outcome.undo_file);
      return json.Text() + "\n";
    case Result::kUndone:
    case Result::kWouldUndo:
    case Result::kUndoneTorn:
    case Result::kWouldUndoTorn:
    case Result::kAlreadyAsBefore:
    case Result::kNotUndone:
      json.AddNumber(keys::kSector, *outcome.sector)
          .AddNumber(keys::kPort, outcome.port)
          .AddText("journal", outcome.journal_path)
          .AddText(keys::kFile, outcome.undo_file)
          .AddNumber(keys::kLine, outcome.change_line);
      // An undo's "before" is what it found in the record and its "after" what it put back, so
      // they describe the undo and not the run it undoes. A record that had changed since gives
      // the expected fields instead, and one already as before has only what was found. `expected`
      // and `restored` must be set for their results.
      if (outcome.result == Result::kNotUndone)
        json.AddObject("expected", FieldsJson(*outcome.expected))
            .AddObject("found", FieldsJson(outcome.found));
      else if (outcome.result == Result::kAlreadyAsBefore)
        json.AddObject("found", FieldsJson(outcome.found));
      else
        json.AddObject(keys::kBefore, FieldsJson(outcome.found))
            .AddObject(keys::kAfter, FieldsJson(*outcome.restored));
      if (outcome.close_failure)
        json.AddObject("close_error", ErrorJson(*outcome.close_failure));
      return json.Text() + "\n";
    case Result::kSectorUnqualified:
      json.AddText("message", UnqualifiedText(outcome))
          .AddNumber(keys::kSector, *outcome.sector)
          .AddNumber(keys::kPort, outcome.port)
          .AddObject("found", FieldsJson(outcome.found));
      return json.Text() + "\n";
    case Result::kNoSector:
    case Result::kSurvey:
      // Found: there is one, or the run ended with 53.
      json.AddBool("file_found", true);
      break;
    default:
      break;
  }
  // Tested by its presence and not by the result, so counts gathered before a failure can stand
  // beside the error.
  if (outcome.survey) {
    json.AddNumber("ports", outcome.survey->ports)
        .AddNumber("qualifying", outcome.survey->qualifying)
        .AddNumber("tied_to_port", outcome.survey->tied_to_port);
    if (outcome.survey->excluded)
      json.AddNumber("excluded", *outcome.survey->excluded);
  }
  // A sector may be known even when the run failed later. The fighters, owner and limit are added
  // one by one, so a run that ended before drawing them leaves the keys out rather than giving 0.
  if (outcome.sector) {
    json.AddNumber(keys::kSector, *outcome.sector)
        .AddNumber(keys::kPort, outcome.port);
    if (outcome.fighters) json.AddNumber(keys::kFighters, *outcome.fighters);
    if (outcome.owner) json.AddNumber(keys::kOwner, *outcome.owner);
    if (outcome.limit) json.AddDecimal(keys::kLimit, outcome.limit->value);
    json.AddObject(keys::kBefore, FieldsJson(outcome.found));
  }
  if (outcome.failure) {
    // The line and the problem of a damaged journal belong to the error, so they are added before
    // that object is put into the outer one.
    JsonObject error = ErrorJson(*outcome.failure, outcome.aftermath);
    if (outcome.journal_damage)
      error.AddNumber(keys::kLine, outcome.journal_damage->line)
          .AddText("problem", outcome.journal_damage->problem);
    json.AddObject("error", error);
    const Aftermath& aftermath = outcome.aftermath;
    if (aftermath.change == ChangeFate::kNotPutBack)
      json.AddBool("put_back_failed", true);
    // The fields are worth giving only when the record may differ from what was found, and only if
    // it could be read again; without "now" its state is unknown. The key put_back_failed sets the
    // failed put-back apart from a change that was kept.
    if (aftermath.change == ChangeFate::kNotPutBack ||
        aftermath.change == ChangeFate::kKept) {
      if (const std::optional<FighterFields> now = FieldsNow(aftermath))
        json.AddObject("now", FieldsJson(*now));
    }
    // The key itself tells the two cases apart: a kept line is one --undo can use, a left one
    // names a change that is not in the file. The number is the same kind in both.
    if (aftermath.line_left.line != 0)
      json.AddNumber(aftermath.line_left.kept ? "journal_line_kept"
                                              : "journal_line_left",
                     aftermath.line_left.line);
  }
  if (outcome.close_failure)
    json.AddObject("close_error", ErrorJson(*outcome.close_failure));
  return json.Text() + "\n";
}

/// "Sector 500: fighters, owner and mode put back to 0, 0, 0.", and what
/// a dry run or a torn record changes in it.
std::string UndoneText(const Outcome& outcome) {
  // Two questions are spread over four results: whether the undo was a dry run, and whether the
  // record was torn. Each is worked out once, and the sentence is put together from the two
  // answers. `sector` and `restored` must both be set.
  const bool dry = outcome.result == Result::kWouldUndo ||
                   outcome.result == Result::kWouldUndoTorn;
  const bool torn = outcome.result == Result::kUndoneTorn ||
                    outcome.result == Result::kWouldUndoTorn;
  const std::string sector = "Sector " + std::to_string(*outcome.sector);
  return (torn ? sector +
                     "'s record was found torn, some of its fields as before "
                     "that run and some as after it; fighters, owner and "
                     "mode "
               : sector + ": fighters, owner and mode ") +
         (dry ? "would be put back" : "put back") + " to " +
         std::to_string(outcome.restored->fighters) + ", " +
         std::to_string(outcome.restored->owner) + ", " +
         std::to_string(outcome.restored->mode) + ".";
}

/// The screen's last lines, in the colour of their kind.
void DrawEndLines(const Outcome& outcome, Console& console) {
  // Some cases set a colour and leave it set; ReportOutcome restores the console after this
  // returns. The survey and undo cases dereference optional fields, so the outcome must hold those
  // of its result.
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
      console.PrintText("No sector with a port and no fighters was found.",
                        true);
      break;
    case Result::kSectorUnqualified:
      console.SetColour(12);
      console.PrintText(UnqualifiedText(outcome) + "; nothing was written.",
                        true);
      break;
    case Result::kSurvey:
      console.PrintText(
          "Sectors with a port: " + std::to_string(outcome.survey->ports), true);
      console.PrintText("Of those, with no fighters (a run can pick them): " +
                            std::to_string(outcome.survey->qualifying),
                        true);
      console.PrintText("Sectors with fighters tied to their own port: " +
                            std::to_string(outcome.survey->tied_to_port),
                        true);
      // Shown even when the count is 0, since its presence means that --exclude was given.
      if (outcome.survey->excluded)
        console.PrintText(
            "Left out by --exclude, with a port and no fighters: " +
                std::to_string(*outcome.survey->excluded),
            true);
      break;
    case Result::kInvalidCommandLine:
      // Only a missing limit comes this far. ReportOutcome takes a mistake in the options in an
      // earlier branch, and writes the word for the limit to stderr after this screen.
      console.SetColour(28);
      console.PrintText(kInvalidCommandLine, true);
      break;
    case Result::kUndone:
    case Result::kWouldUndo:
    case Result::kUndoneTorn:
    case Result::kWouldUndoTorn:
      console.PrintText(UndoneText(outcome), true);
      break;
    case Result::kAlreadyAsBefore:
      console.PrintText("Sector " + std::to_string(*outcome.sector) +
                            " already holds what it held before that run (" +
                            FieldsText(outcome.found) +
                            "); nothing was written.",
                        true);
      break;
    // The record is left alone in both cases; only a real undo moves on, so only its text speaks
    // of the next --undo.
    case Result::kNotUndone:
      console.PrintText(
          "Sector " + std::to_string(*outcome.sector) +
              " has changed since that run; " +
              (outcome.dry_run ? "an undo would leave it as it is."
                               : "nothing was undone. The next --undo goes "
                                 "on to the change before it."),
          true);
      break;
    case Result::kNothingToUndo:
      console.PrintText(
          outcome.journal_found
              ? "Nothing to undo for " + PrintableName(outcome.undo_file) +
                    " in " + PrintableName(outcome.journal_path) + "."
              : "The journal " + PrintableName(outcome.journal_path) +
                    " does not exist; nothing was undone.",
          true);
      break;
    // ReportOutcome deals with these in branches of its own and does not call this for them.
    case Result::kVersion:
    case Result::kHelp:
    case Result::kError:
      break;
  }
}

}  // namespace

void AnnounceWait(ConsoleDevice& device, const LockSubject& subject,
                  std::chrono::milliseconds wait) {
  // A subject with a sector means the record's lock; without one it is the journal's. The notice
  // goes to stderr, apart from the JSON on stdout, and gives the longest wait, not the time that
  // will pass.
  const std::string held =
      subject.sector ? "sector " + std::to_string(*subject.sector) + "'s record"
                     : "the journal " + PrintableName(subject.journal);
  device.WriteStderr("ramparo: " + held +
                     " is locked by another program; waiting up to " +
                     Seconds(wait) + "\n");
}

/// The word for a limit that was not wholly one number, or "".
std::string LimitNote(const Outcome& outcome) {
  // `used` counts the characters the number took. For "25O" with 2 of 3 used, the note gives the
  // value read and quotes 'O' as ignored. A limit used to its end, an empty one included, gives no
  // note.
  if (!outcome.limit || outcome.limit->used >= outcome.limit_text.size())
    return "";
  const std::string limit = TheLimit(outcome);
  if (!outcome.limit->has_digit)
    return limit + " holds no number and was read as 0";
  return limit + " was read as " + DecimalText(outcome.limit->value) + "; " +
         QuotedArgument(outcome.limit_text.substr(outcome.limit->used)) +
         " after the number was ignored";
}

// The order matters to whoever reads the output: notes on the limit and the journal first, then
// the result, then a failed close, and the JSON last. A failure does not return early, so with
// JSON asked for it is told both on stderr and in the object.
int ReportOutcome(const Outcome& outcome, const ReportTarget& target) {
  ConsoleDevice& device = target.device;
  // Told, and the run goes on as the classic run does.
  if (const std::string note = LimitNote(outcome); !note.empty())
    device.WriteStderr("ramparo: " + note + "\n");
  // Told, so that a sysop who looks finds why the journal holds them.
  for (const int line : outcome.passed_over)
    device.WriteStderr("ramparo: passed over line " + std::to_string(line) +
                       " of the journal " +
                       PrintableName(outcome.journal_path) +
                       ": a crash cut it short, before any change it could "
                       "name was made\n");
  // Needs a mistake as well as the result: a limit that was left out has no mistake and goes to
  // the last branch, which draws the classic screen.
  if (outcome.result == Result::kInvalidCommandLine &&
      !outcome.mistake.empty()) {
    // A mistake in the options: nothing was opened, created or touched.
    device.WriteStderr("ramparo: " + outcome.mistake +
                       "\nTry 'ramparo --help'.\n");
  } else if (outcome.result == Result::kHelp) {
    // Returns at once, so help prints its text even when JSON was asked for, and no object follows
    // it.
    device.WriteStdout(UsageText());
    return ExitStatusOf(outcome);
  } else if (outcome.result == Result::kVersion) {
    // With JSON the version goes into the object instead, which keeps stdout a single JSON text.
    if (!target.json) device.WriteStdout(VersionText());
  } else if (outcome.result == Result::kError) {
    // The line to mend stands on the screen too, above the report.
    if (outcome.journal_damage &&
        outcome.failure->site() == places::kJournalDamaged) {
      // The path is made printable here because this line does not go through CauseLine, which
      // does it for the one on stderr.
      std::string text = DamageText(*outcome.journal_damage,
                                    PrintableName(outcome.journal_path));
      // DamageText starts with "line", made to follow the program's name and a colon. On the
      // screen it opens a sentence, so its first letter is raised.
      text.front() = 'L';
      target.console.PrintText(
          text + "; " + MendAdvice(*outcome.journal_damage) + ".", true);
    }
    // The cause stands beside the report, before the key wait.
    EndRunAfterFailure(target.console, target.shown, *outcome.failure, [&] {
      device.WriteStderr(
          "ramparo: " +
          CauseLine(*outcome.failure, outcome.aftermath, outcome, target.wait) +
          "\n");
    });
  } else {
    DrawEndLines(outcome, target.console);
    // Has to follow the drawing, which may have left a colour set, and comes before the note on
    // stderr below.
    target.console.Restore();
    // Beside the classic screen, what was missing.
    if (!outcome.no_limit.empty())
      device.WriteStderr("ramparo: " + outcome.no_limit + "\n");
  }
  // The record was saved, so the run succeeded; the close's failure is
  // told beside the run's output, not as its result.
  if (outcome.close_failure && !target.json) {
    // A failed close must come with a cause, as both its path and its reason are read from there.
    // With JSON the same failure is given as close_error.
    const FailureCause& cause = *outcome.close_failure->cause();
    device.WriteStderr("ramparo: the record was saved, but closing " +
                       PrintableName(cause.path) + " then failed: " +
                       Reason(*outcome.close_failure) + "\n");
  }
  if (target.json) device.WriteStdout(OutcomeJson(outcome));
  // The status is worked out from the outcome alone, so it does not depend on whether JSON was
  // asked for.
  return ExitStatusOf(outcome);
}

}  // namespace ramparo
