#include "tool/report/report.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/program_end.h"
#include "tool/report/fail_phrases.h"
#include "tool/report/fail_places.h"
#include "tool/report/file_error_codes.h"
#include "tool/report/json_text.h"
#include "tool/report/printable_name.h"
#include "tool/report/sector_ranges.h"
#include "tool/journal/undo_table.h"
#include "tool/cli/usage.h"

namespace ramparo {

namespace keys = journal_keys;

namespace {

constexpr char kInvalidCommandLine[] = "Invalid command line parameters!";

/// The operation of a step, as JSON names it.
const char* OperationName(FileStep step, const Aftermath& aftermath) {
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

JsonObject ErrorJson(const RunTimeError& error,
                     const Aftermath& aftermath = {}) {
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
    words.AddText("operation", OperationName(cause->step, aftermath))
        .AddText("path", cause->path);
    if (cause->os_error)
      words.AddText("os_error", cause->os_error->name)
          .AddText("os_message", cause->os_error->text);
    if (cause->reason_in_json) words.AddText("reason", cause->reason);
    if (aftermath.sector) words.AddNumber(keys::kSector, *aftermath.sector);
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

/// "Permission denied (EACCES)", or the program's own reason.
std::string Reason(const RunTimeError& error) {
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
  if (aftermath.record_now.size() < kFighterFieldsEnd) return std::nullopt;
  SectorRecord record;
  std::copy(aftermath.record_now.begin(), aftermath.record_now.end(),
            record.bytes.begin());
  return FighterFields::Of(record);
}

/// "Input/output error (EIO)".
std::string OsErrorText(const OsErrorWords& error) {
  return error.text + " (" + error.name + ")";
}

/// Why a journal line could not be taken back out.
std::string LineLeftReason(const LineLeft& left) {
  if (left.error) return OsErrorText(*left.error);
  return "another program added to the journal meanwhile";
}

/// "line 3 could not be taken back out of the journal /j: …", or that
/// its cut could not be flushed.
std::string LineNotTakenOut(const LineLeft& left) {
  const std::string line = "line " + std::to_string(left.line);
  if (left.cut_unflushed)
    return "the cut of " + line + " from the journal " + left.journal_path +
           " could not be flushed: " + LineLeftReason(left);
  return line + " could not be taken back out of the journal " +
         left.journal_path + ": " + LineLeftReason(left);
}

/// What became of the journal's line for a change that failed, where it
/// stays: kept, as the change stays in the file, or left behind.
std::string JournalLineAftermath(const Aftermath& aftermath) {
  const LineLeft& left = aftermath.line_left;
  if (left.line == 0 || aftermath.change == ChangeFate::kKept) return "";
  const std::string line = "line " + std::to_string(left.line);
  if (left.kept)
    return "; its " + line + " stays in the journal " + left.journal_path +
           ", so that --undo can put it back";
  return "; but " + LineNotTakenOut(left) +
         (left.cut_unflushed ? "; after a power cut it may name" : "; it names") +
         " a change that is not in the file, which --undo will find as it was";
}

/// What became of the record when the failing step was part of a change.
std::string ChangeAftermath(const FailureCause& cause,
                            const Aftermath& aftermath,
                            const FighterFields& found) {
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
      if (aftermath.put_back_unflushed)
        return "; and " + record + "'s put-back could not be flushed" +
               (aftermath.put_back_flush_error
                    ? ": " + OsErrorText(*aftermath.put_back_flush_error)
                    : std::string()) +
               "; it holds " +
               (now ? FieldsText(*now) : "fields that could not be read again") +
               " again, but a power cut may leave it as the change left it";
      if (now && *now == found && aftermath.left_at_end > 0)
        return "; and the file could not be cut back to its length: " +
               record + " is as it was, but " +
               std::to_string(aftermath.left_at_end) + " bytes now follow it";
      return "; and " + record + " could not be put back: it now holds " +
             (now ? FieldsText(*now) : "fields that could not be read again") +
             ", where it held " + FieldsText(found);
    }
    case ChangeFate::kKept: {
      // The journal's line could not be taken out, and says the change was
      // made: the file holds it still, and agrees.
      const std::optional<FighterFields> now = FieldsNow(aftermath);
      const LineLeft& left = aftermath.line_left;
      return "; and " + LineNotTakenOut(left) + "; so " + record +
             " stays as that line says" +
             (now ? ", with " + FieldsText(*now) : std::string());
    }
    case ChangeFate::kNone:
      break;
  }
  switch (cause.step) {
    case FileStep::kWrite:
    case FileStep::kSync:
    case FileStep::kOpenForWriting:
      return "; nothing was written";
    default:
      return "";
  }
}

/// "line 7 of the journal /srv/tw/changes.log is not a journal entry: …".
std::string DamageText(const JournalDamage& damage, const std::string& path) {
  return "line " + std::to_string(damage.line) + " of the journal " + path +
         " is not a journal entry: " + damage.problem;
}

std::string MendAdvice(const JournalDamage& damage, const Progress& known) {
  return "mend or remove line " + std::to_string(damage.line) +
         (known.history ? ", then list again" : ", then undo again");
}

/// `text` with each of `fills`' marks replaced by its value.
std::string Filled(
    std::string text,
    std::initializer_list<std::pair<std::string_view, std::string>> fills) {
  for (const auto& [mark, value] : fills)
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  return text;
}

/// "the limit '25O'", quoted as an argument is.
std::string TheLimit(const Outcome& outcome) {
  return "the limit " + QuotedArgument(outcome.limit_text);
}

/// What a failure's cause line is told with: the failure, its paths as a
/// message prints them, and what the run knew.
struct FailureTold {
  const RunTimeError& error;
  const Aftermath& aftermath;
  const Failed& failed;
  const Outcome& outcome;
  std::chrono::milliseconds wait;
};

/// The words of `phrase` for `told`.
std::string PhraseText(const FailPhrase& phrase, const FailureTold& told) {
  const std::optional<FailureCause>& cause = told.error.cause();
  const std::string path = cause ? cause->path : "";
  const std::optional<JournalDamage>& damage = told.failed.known.journal_damage;
  return Filled(
      phrase.words,
      {{"{journal}", "the journal " + path},
       {"{record}", cause ? RecordIn(*cause, told.aftermath) : ""},
       {"{path}", path},
       {"{reason}", cause ? cause->reason : ""},
       {"{why}", cause ? Reason(told.error) : ""},
       {"{wait}", Seconds(told.wait)},
       {"{limit}", TheLimit(told.outcome)},
       {"{damage}", damage ? DamageText(*damage, path) : ""},
       {"{nothing}", told.failed.known.history ? "nothing was listed"
                                               : "nothing was undone"},
       {"{mend}", damage ? MendAdvice(*damage, told.failed.known) : ""}});
}

/// "the file system of /mnt/tw gives no record locks (ENOLCK)": a lock
/// refused for want of locks, whose cause carries that reason.
std::string NoRecordLocksLine(const FailureCause& cause) {
  return cause.reason +
         (cause.os_error ? " (" + cause.os_error->name + ")" : std::string());
}

/// The line for a failure of the journal's at a place with no words of
/// its own, by its step.
std::string JournalStepLine(const RunTimeError& error) {
  const FailureCause& cause = *error.cause();
  const std::string journal = "the journal " + cause.path;
  switch (cause.step) {
    case FileStep::kCreate:
      return "cannot create " + journal + ": " + Reason(error);
    case FileStep::kWrite:
      return "cannot append to " + journal + ": " + Reason(error);
    case FileStep::kSync:
      return "cannot flush " + journal + ": " + Reason(error);
    case FileStep::kLock:
      if (!cause.reason.empty()) return NoRecordLocksLine(cause);
      return "cannot lock " + journal + ": " + Reason(error);
    case FileStep::kRead:
    case FileStep::kStatus:
      return "cannot read " + journal + ": " + Reason(error);
    default:
      return "cannot open " + journal + ": " + Reason(error);
  }
}

/// The line for a failure on twdata.dat at a place with no words of its
/// own, by its step.
std::string FileStepLine(const RunTimeError& error,
                         const Aftermath& aftermath) {
  const FailureCause& cause = *error.cause();
  const std::string why = ": " + Reason(error);
  switch (cause.step) {
    case FileStep::kEnterDirectory:
      return "cannot enter " + cause.path + why;
    case FileStep::kOpen:
    // twdata.dat is never made: a failure of its own names no creation.
    case FileStep::kCreate:
      return "cannot open " + cause.path + why;
    case FileStep::kOpenForWriting:
      return "cannot open " + cause.path + " for writing" + why;
    case FileStep::kOpenForReading:
      return "cannot open " + cause.path + " for reading" + why;
    case FileStep::kRead:
      return "cannot read " + RecordIn(cause, aftermath) + why;
    case FileStep::kStatus:
      return "cannot learn the size of " + cause.path + why;
    case FileStep::kLock:
      if (!cause.reason.empty()) return NoRecordLocksLine(cause);
      return "cannot lock " + RecordIn(cause, aftermath) + why;
    case FileStep::kWrite:
      if (aftermath.reserving)
        return "cannot reserve room for " + RecordIn(cause, aftermath) + why;
      return "cannot write " + RecordIn(cause, aftermath) + why;
    case FileStep::kSync:
      return "cannot flush " + cause.path + why;
    case FileStep::kClose:
      return "cannot close " + cause.path + why;
  }
  return "cannot open " + cause.path + why;
}

/// The one plain line that says why a file operation failed.
std::string FileCauseLine(const FailureTold& told) {
  const RunTimeError& error = told.error;
  const FailureCause& cause = *error.cause();
  const Aftermath& aftermath = told.aftermath;
  const bool journal = places::IsJournalPlace(error.site());
  const FailPhrase* phrase = FailPhraseFor(error.site(), cause.step);
  if (phrase != nullptr && phrase->whole) return PhraseText(*phrase, told);
  const std::string line =
      phrase != nullptr ? PhraseText(*phrase, told)
      : journal         ? JournalStepLine(error)
                        : FileStepLine(error, aftermath);
  const FighterFields found = told.failed.known.change.at
                                  ? told.failed.known.change.at->found
                                  : FighterFields{};
  // A journal's failure, or locks the file system does not give: the
  // record a run had changed goes back, or the run never wrote it.
  const bool no_locks = cause.step == FileStep::kLock && !cause.reason.empty();
  if ((journal || no_locks) && aftermath.change == ChangeFate::kNone)
    return line +
           (told.failed.known.undo ? "; nothing was undone"
                                   : "; nothing was written") +
           JournalLineAftermath(aftermath);
  return line + ChangeAftermath(cause, aftermath, found) +
         JournalLineAftermath(aftermath);
}

/// The one plain line that says why the run failed.
std::string CauseLine(const Failed& failed, const Outcome& outcome,
                      std::chrono::milliseconds wait) {
  const RunTimeError& error = failed.failure;
  if (error.cause()) {
    // The paths as a message prints them.
    FailureCause cause = *error.cause();
    cause.path = PrintableName(cause.path);
    Aftermath printable = failed.aftermath;
    printable.line_left.journal_path =
        PrintableName(printable.line_left.journal_path);
    const RunTimeError shown(error.error_number(), error.site(),
                             std::move(cause));
    return FileCauseLine({shown, printable, failed, outcome, wait});
  }
  if (const FailPhrase* phrase = FailPhraseFor(error.site(), std::nullopt))
    return PhraseText(*phrase, {error, failed.aftermath, failed, outcome, wait});
  // The places the tool's own steps never reach.
  return std::string(MessageText(error.error_number())) + " at " +
         FailSiteText(error.site()) + ", a fault of the program's own";
}

/// "Sector 874 has no port", or why else the named sector cannot take
/// fighters.
std::string UnqualifiedText(const SectorFound& at) {
  const std::string sector = "Sector " + std::to_string(at.sector);
  if (at.port == 0) return sector + " has no port";
  return sector + " already has fighters (" + std::to_string(at.found.fighters) +
         ")";
}

/// "0, 0, 0": the three fields' values alone.
std::string FieldValues(const FighterFields& fields) {
  return std::to_string(fields.fighters) + ", " +
         std::to_string(fields.owner) + ", " + std::to_string(fields.mode);
}

/// Why a run could not pick the sector shown: "no port", "already has
/// fighters (104)", "kept out by --exclude"; "" when it could.
std::string BarText(const SectorShown& shown) {
  switch (shown.bar) {
    case SectorBar::kNoPort:
      return "no port";
    case SectorBar::kHasFighters:
      return "already has fighters (" +
             std::to_string(shown.at.found.fighters) + ")";
    case SectorBar::kExcluded:
      return "kept out by --exclude";
    case SectorBar::kNone:
      break;
  }
  return "";
}

/// The undo rule's words for `undone`, with its sector and fields in.
std::string UndoWords(const Undone& undone) {
  return Filled(
      undone.dry_run ? undone.rule->dry_words : undone.rule->words,
      {{"{sector}", std::to_string(undone.at.sector)},
       {"{restored}", FieldValues(undone.restored.value_or(FighterFields{}))},
       {"{found}", FieldsText(undone.at.found)},
       {"{expected}", FieldValues(undone.expected)}});
}

/// A screen's sentence as a line on standard error tells it: begun in
/// lower case, with no full stop at its end.
std::string AsStderrLine(std::string sentence) {
  if (!sentence.empty() && sentence.front() >= 'A' && sentence.front() <= 'Z')
    sentence.front() = static_cast<char>(sentence.front() - 'A' + 'a');
  if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
  return "ramparo: " + sentence + "\n";
}

/// "2,113": a count of bytes, its thousands set apart.
std::string WithThousands(int64_t count) {
  std::string digits = std::to_string(count);
  const std::size_t first = digits.front() == '-' ? 1 : 0;
  for (std::size_t at = digits.size(); at > first + 3; at -= 3)
    digits.insert(at - 3, ",");
  return digits;
}

/// Why a file offers nothing to place fighters in, when it has no port.
std::string PortlessText(const PortlessFile& file) {
  const std::string name = PrintableName(file.name);
  if (file.too_short)
    return name + " is " + WithThousands(file.size) +
           " bytes, too short to hold any sector's record; is it the game's "
           "data file?";
  if (file.excluded)
    return "no sector of " + name + " outside --exclude has a port";
  return "no sector of " + name + " has a port";
}

/// The portless file's word of a kind that tells one.
const std::optional<PortlessFile>* PortlessOf(const Outcome& outcome) {
  if (const auto* none = std::get_if<NoSector>(&outcome.kind))
    return &none->portless;
  if (const auto* survey = std::get_if<Surveyed>(&outcome.kind))
    return &survey->portless;
  return nullptr;
}

// The JSON object of each kind, after its "result".

/// The sector a run chose, as far as the run got.
void AddChangeJson(const ChangeSoFar& change, const Outcome& outcome,
                   JsonObject& json) {
  if (!change.at) return;
  json.AddNumber(keys::kSector, change.at->sector)
      .AddNumber(keys::kPort, change.at->port);
  if (change.fighters) json.AddNumber(keys::kFighters, *change.fighters);
  if (change.owner) json.AddNumber(keys::kOwner, *change.owner);
  if (outcome.limit) json.AddDecimal(keys::kLimit, outcome.limit->value);
  json.AddObject(keys::kBefore, FieldsJson(change.at->found));
}

void AddSurveyJson(const SurveyCounts& counts, JsonObject& json) {
  json.AddNumber("ports", counts.ports)
      .AddNumber("qualifying", counts.qualifying)
      .AddNumber("tied_to_port", counts.tied_to_port);
  if (counts.excluded) json.AddNumber("excluded", *counts.excluded);
}

void AddSurveyListsJson(const SurveyLists& lists, JsonObject& json) {
  json.AddNumbers("qualifying_sectors", lists.qualifying)
      .AddNumbers("tied_sectors", lists.tied);
}

void AddSectorShownJson(const SectorShown& shown, JsonObject& json) {
  json.AddNumber(keys::kSector, shown.at.sector)
      .AddNumber(keys::kPort, shown.at.port)
      .AddNumber(keys::kFighters, shown.at.found.fighters)
      .AddNumber(keys::kOwner, shown.at.found.owner)
      .AddNumber(keys::kMode, shown.at.found.mode)
      .AddBool("qualifies", shown.bar == SectorBar::kNone);
  if (shown.bar != SectorBar::kNone) json.AddText("reason", BarText(shown));
}

void AddCloseJson(const std::optional<RunTimeError>& close_failure,
                  JsonObject& json) {
  if (close_failure) json.AddObject("close_error", ErrorJson(*close_failure));
}

std::vector<JsonObject> StepsJson(const UndoSteps& steps,
                                  const Outcome& outcome);

void AddFailedJson(const Failed& failed, const Outcome& outcome,
                   JsonObject& json) {
  if (failed.known.survey) AddSurveyJson(*failed.known.survey, json);
  AddChangeJson(failed.known.change, outcome, json);
  JsonObject error = ErrorJson(failed.failure, failed.aftermath);
  if (const std::optional<JournalDamage>& damage = failed.known.journal_damage)
    error.AddNumber(keys::kLine, damage->line)
        .AddText("problem", damage->problem);
  json.AddObject("error", error);
  if (const std::optional<UndoSteps>& steps = failed.known.undo_steps)
    json.AddNumber("steps_done", static_cast<int64_t>(steps->steps.size()))
        .AddObjects("steps", StepsJson(*steps, outcome));
  const Aftermath& aftermath = failed.aftermath;
  if (aftermath.change == ChangeFate::kNotPutBack)
    json.AddBool("put_back_failed", true);
  if (aftermath.change == ChangeFate::kNotPutBack ||
      aftermath.change == ChangeFate::kKept) {
    if (const std::optional<FighterFields> now = FieldsNow(aftermath))
      json.AddObject("now", FieldsJson(*now));
  }
  if (aftermath.line_left.line != 0)
    json.AddNumber(aftermath.line_left.kept ? "journal_line_kept"
                                            : "journal_line_left",
                   aftermath.line_left.line);
}

void AddPlacedJson(const Placed& placed, const Outcome& outcome,
                   JsonObject& json) {
  AddChangeJson({placed.at, placed.fighters, placed.owner}, outcome, json);
  if (outcome.journal_line != 0)
    json.AddNumber("journal_line", outcome.journal_line);
  AddCloseJson(placed.close_failure, json);
}

void AddUndoneJson(const Undone& undone, const Outcome& outcome,
                   JsonObject& json) {
  json.AddNumber(keys::kSector, undone.at.sector)
      .AddNumber(keys::kPort, undone.at.port)
      .AddText("journal", outcome.journal_path)
      .AddText(keys::kFile, undone.file)
      .AddNumber(keys::kLine, undone.change_line);
  if (undone.journal_line != 0)
    json.AddNumber("journal_line", undone.journal_line);
  if (undone.rule->puts_back)
    json.AddObject(keys::kBefore, FieldsJson(undone.at.found))
        .AddObject(keys::kAfter, FieldsJson(*undone.restored));
  else if (undone.rule->tells_expected)
    json.AddObject("expected", FieldsJson(undone.expected))
        .AddObject("found", FieldsJson(undone.at.found));
  else
    json.AddObject("found", FieldsJson(undone.at.found));
  AddCloseJson(undone.close_failure, json);
}

/// Each step of --undo=N as a single undo's JSON, its "result" first.
std::vector<JsonObject> StepsJson(const UndoSteps& steps,
                                  const Outcome& outcome) {
  std::vector<JsonObject> objects;
  for (const Undone& step : steps.steps) {
    JsonObject& json = objects.emplace_back();
    json.AddText(keys::kResult,
                 step.dry_run ? step.rule->dry_result : step.rule->result);
    AddUndoneJson(step, outcome, json);
  }
  return objects;
}

void AddUndoStepsJson(const UndoSteps& steps, const Outcome& outcome,
                      JsonObject& json) {
  json.AddText("journal", outcome.journal_path)
      .AddText(keys::kFile, steps.file);
  if (steps.asked > 0)
    json.AddNumber("asked", steps.asked);
  else
    json.AddText("asked", "all");
  json.AddNumber("steps_done", static_cast<int64_t>(steps.steps.size()))
      .AddBool("ran_out", steps.ran_out)
      .AddObjects("steps", StepsJson(steps, outcome));
}

/// "3 steps", "1 step".
std::string StepCount(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " step" : " steps");
}

/// Said after the cause of a failure at a step of --undo=N: the steps
/// before it stay done and settled.
std::string StepsDoneText(const UndoSteps& steps) {
  const std::size_t done = steps.steps.size();
  return "; it was step " + std::to_string(done + 1) + ", and the " +
         StepCount(done) + " before it " + (done == 1 ? "stays" : "stay") +
         " done and settled" +
         (steps.dry_run ? " (in the dry run alone; nothing was written)" : "");
}

/// The end line of --undo=N: how many steps, and why they stopped.
std::string StepsEndText(const UndoSteps& steps, const Outcome& outcome) {
  const std::string taken = StepCount(steps.steps.size()) +
                            (steps.dry_run ? " would be taken" : " taken");
  if (!steps.ran_out) return taken + ".";
  return taken + "; no change is left to undo for " +
         PrintableName(steps.file) + " in " +
         PrintableName(outcome.journal_path) + ".";
}

/// One change of the history on the screen; `next` for the one that the
/// next --undo takes.
std::string HistoryLine(const HistoryChange& change, bool next) {
  std::string text = "Line " + std::to_string(change.line) + " (" +
                     change.time + "): sector " +
                     std::to_string(change.sector) + ", " +
                     FieldsText(change.before) + " to " +
                     FieldsText(change.after) + "; ";
  if (change.settled_how != nullptr)
    return text + "settled by line " + std::to_string(change.settled_by) +
           ", " + change.settled_how->history.settled + ".";
  text += std::string("not settled: ") + change.now->history.now_words;
  if (!(change.found == change.after) && !(change.found == change.before))
    text += " (" + FieldsText(change.found) + ")";
  return text + (next ? "; the next --undo takes it." : ".");
}

void AddHistoryJson(const History& history, const Outcome& outcome,
                    JsonObject& json) {
  json.AddText("journal", outcome.journal_path)
      .AddBool("journal_found", history.journal_found)
      .AddText(keys::kFile, history.file);
  // The newest change not settled is the next undo's.
  const std::size_t count = history.changes.size();
  std::size_t next = count;
  for (std::size_t i = count; i-- > 0;)
    if (history.changes[i].settled_how == nullptr) next = i;
  json.AddObjects("changes", count, [&](std::size_t i) {
    const HistoryChange& change = history.changes[i];
    JsonObject item;
    item.AddNumber(keys::kLine, change.line)
        .AddText(keys::kTime, change.time)
        .AddNumber(keys::kSector, change.sector)
        .AddNumber(keys::kPort, change.port)
        .AddObject(keys::kBefore, FieldsJson(change.before))
        .AddObject(keys::kAfter, FieldsJson(change.after))
        .AddBool("settled", change.settled_how != nullptr);
    if (change.settled_how != nullptr)
      item.AddNumber("settled_by", change.settled_by)
          .AddText("how", change.settled_how->result);
    else
      item.AddText("now", change.now->history.now)
          .AddObject("found", FieldsJson(change.found))
          .AddBool("next", i == next);
    return item;
  });
  json.AddBool("stopped", history.stopped);
}

void DrawHistory(const History& history, const Outcome& outcome,
                 Console& console) {
  if (!history.journal_found) {
    console.PrintText("The journal " + PrintableName(outcome.journal_path) +
                          " does not exist; it holds no changes.",
                      true);
    return;
  }
  bool next_found = false;
  for (const HistoryChange& change : history.changes) {
    const bool next = change.settled_how == nullptr && !next_found;
    next_found = next_found || next;
    console.PrintText(HistoryLine(change, next), true);
  }
  const std::size_t listed = history.changes.size();
  const std::string count =
      std::to_string(listed) + (listed == 1 ? " change" : " changes");
  console.PrintText(
      count + " of " + PrintableName(history.file) + " in " +
          PrintableName(outcome.journal_path) +
          (history.stopped ? ", the newest; older ones are not listed."
                           : (next_found ? "." : "; none is left to undo.")),
      true);
}

void AddUnqualifiedJson(const SectorUnqualified& unqualified,
                        JsonObject& json) {
  json.AddText("message", UnqualifiedText(unqualified.at))
      .AddNumber(keys::kSector, unqualified.at.sector)
      .AddNumber(keys::kPort, unqualified.at.port)
      .AddObject("found", FieldsJson(unqualified.at.found));
}

void AddNothingToUndoJson(const NothingToUndo& nothing,
                          const Outcome& outcome, JsonObject& json) {
  json.AddText("journal", outcome.journal_path)
      .AddBool("journal_found", nothing.journal_found)
      .AddText(keys::kFile, nothing.file);
}

/// The word for a limit that was not wholly one number, or "".
std::string LimitNote(const Outcome& outcome) {
  if (!outcome.limit || outcome.limit->used >= outcome.limit_text.size())
    return "";
  const std::string limit = TheLimit(outcome);
  if (!outcome.limit->has_digit)
    return limit + " holds no number and was read as 0";
  return limit + " was read as " + DecimalText(outcome.limit->value) + "; " +
         QuotedArgument(outcome.limit_text.substr(outcome.limit->used)) +
         " after the number was ignored";
}

/// What the run tells beside its result about the limit: on standard
/// error, and in the JSON as "notes".
std::vector<std::string> Notes(const Outcome& outcome) {
  std::vector<std::string> notes = outcome.notes;
  if (std::string note = LimitNote(outcome); !note.empty())
    notes.push_back(std::move(note));
  return notes;
}

std::string OutcomeJson(const Outcome& outcome) {
  JsonObject json;
  const auto result = [&json, &outcome](const char* name) {
    json.AddText(keys::kResult, name);
    if (const std::vector<std::string> notes = Notes(outcome); !notes.empty())
      json.AddTexts("notes", notes);
  };
  std::visit(
      Overloaded{
          [&](const Failed& failed) {
            result("error");
            AddFailedJson(failed, outcome, json);
          },
          [&](const Placed& placed) {
            result(placed.dry_run ? "dry-run" : "done");
            AddPlacedJson(placed, outcome, json);
          },
          [&](const NoSector& none) {
            // Found: there is one, or the run ended with 53.
            result("no-sector");
            json.AddBool("file_found", true);
            if (none.portless)
              json.AddText("reason", PortlessText(*none.portless));
          },
          [&](const SectorUnqualified& unqualified) {
            result("sector-unqualified");
            AddUnqualifiedJson(unqualified, json);
          },
          [&](const Surveyed& survey) {
            result("survey");
            json.AddBool("file_found", true);
            AddSurveyJson(survey.counts, json);
            if (survey.portless)
              json.AddText("reason", PortlessText(*survey.portless));
            if (survey.lists) AddSurveyListsJson(*survey.lists, json);
          },
          [&](const SectorShown& shown) {
            result("sector");
            AddSectorShownJson(shown, json);
          },
          [&](const CommandLineRefused& refused) {
            // A mistake in the options, or the word for a missing limit.
            result("invalid-command-line");
            json.AddText("message", !refused.mistake.empty() ? refused.mistake
                                                             : refused.no_limit);
          },
          [&](const VersionShown&) {
            result("version");
            json.AddText("version", RAMPARO_VERSION);
          },
          [&](const HelpShown&) { result("error"); },
          [&](const Undone& undone) {
            result(undone.dry_run ? undone.rule->dry_result
                                  : undone.rule->result);
            AddUndoneJson(undone, outcome, json);
          },
          [&](const NothingToUndo& nothing) {
            result("nothing-to-undo");
            AddNothingToUndoJson(nothing, outcome, json);
          },
          [&](const History& history) {
            result("history");
            AddHistoryJson(history, outcome, json);
          },
          [&](const UndoSteps& steps) {
            result("undo-steps");
            json.AddBool("dry_run", steps.dry_run);
            AddUndoStepsJson(steps, outcome, json);
          },
      },
      outcome.kind);
  if (outcome.draw_times) AddDrawTimes(*outcome.draw_times, json);
  return json.Text() + "\n";
}

// The screen's last lines of each kind, in the colour of their kind.

void DrawPlaced(const Placed& placed, Console& console) {
  console.SetColour(10);
  console.PrintText("", true);
  console.PrintText(placed.dry_run ? "Nothing was written (dry run)." : "Done! ",
                    true);
}

void DrawSurveyed(const SurveyCounts& counts, Console& console) {
  console.PrintText("Sectors with a port: " + std::to_string(counts.ports),
                    true);
  console.PrintText("Of those, with no fighters (a run can pick them): " +
                        std::to_string(counts.qualifying),
                    true);
  console.PrintText("Sectors with fighters tied to their own port: " +
                        std::to_string(counts.tied_to_port),
                    true);
  if (counts.excluded)
    console.PrintText("Left out by --exclude, with a port and no fighters: " +
                          std::to_string(*counts.excluded),
                      true);
}

/// The survey's lists, each under its heading, wrapped to 80 columns.
void DrawSurveyLists(const SurveyLists& lists, Console& console) {
  constexpr std::size_t kWidth = 80;
  const auto draw = [&console](const char* heading,
                               const std::vector<int>& sectors) {
    console.PrintText(heading, true);
    for (const std::string& line : WrappedRanges(sectors, kWidth, "  "))
      console.PrintText(line, true);
  };
  draw("Sectors a run can pick:", lists.qualifying);
  draw("Sectors with fighters tied to their own port:", lists.tied);
}

/// A sector's record, field by field, and whether a run could pick it.
void DrawSectorShown(const SectorShown& shown, Console& console) {
  console.PrintText("Sector " + std::to_string(shown.at.sector), true);
  console.PrintText("PortNumber: " + std::to_string(shown.at.port), true);
  console.PrintText("FighterCount: " + std::to_string(shown.at.found.fighters),
                    true);
  console.PrintText("FighterOwner: " + std::to_string(shown.at.found.owner),
                    true);
  console.PrintText("FighterMode: " + std::to_string(shown.at.found.mode),
                    true);
  console.PrintText(shown.bar == SectorBar::kNone
                        ? "Qualifies: yes, a run can pick it"
                        : "Qualifies: no, " + BarText(shown),
                    true);
}

void DrawNothingToUndo(const NothingToUndo& nothing, const Outcome& outcome,
                       Console& console) {
  console.PrintText(
      nothing.journal_found
          ? "Nothing to undo for " + PrintableName(nothing.file) + " in " +
                PrintableName(outcome.journal_path) + "."
          : "The journal " + PrintableName(outcome.journal_path) +
                " does not exist; nothing was undone.",
      true);
}

void DrawEndLines(const Outcome& outcome, Console& console) {
  std::visit(
      Overloaded{
          [&](const Placed& placed) { DrawPlaced(placed, console); },
          [&](const NoSector&) {
            console.SetColour(12);
            console.PrintText(
                "No sector with a port and no fighters was found.", true);
          },
          [&](const SectorUnqualified& unqualified) {
            console.SetColour(12);
            console.PrintText(
                UnqualifiedText(unqualified.at) + "; nothing was written.",
                true);
          },
          [&](const Surveyed& survey) {
            DrawSurveyed(survey.counts, console);
            if (survey.lists) DrawSurveyLists(*survey.lists, console);
          },
          [&](const SectorShown& shown) { DrawSectorShown(shown, console); },
          [&](const CommandLineRefused&) {
            console.SetColour(28);
            console.PrintText(kInvalidCommandLine, true);
          },
          [&](const Undone& undone) {
            console.PrintText(UndoWords(undone), true);
          },
          [&](const NothingToUndo& nothing) {
            DrawNothingToUndo(nothing, outcome, console);
          },
          [&](const History& history) {
            DrawHistory(history, outcome, console);
          },
          [&](const UndoSteps& steps) {
            for (const Undone& step : steps.steps)
              console.PrintText(UndoWords(step), true);
            console.PrintText(StepsEndText(steps, outcome), true);
          },
          [](const auto&) {},
      },
      outcome.kind);
}

/// The report of a failure: the line to mend on the screen, where there
/// is one, and the cause beside the report, before the key wait.
void ReportFailed(const Failed& failed, const Outcome& outcome,
                  const ReportTarget& target) {
  // Only a damaged line, which stops the undo, is known as damage.
  if (const std::optional<JournalDamage>& damage = failed.known.journal_damage) {
    std::string text = DamageText(*damage, PrintableName(outcome.journal_path));
    text.front() = 'L';
    target.console.PrintText(
        text + "; " + MendAdvice(*damage, failed.known) + ".", true);
  }
  EndRunAfterFailure(target.console, target.shown, failed.failure, [&] {
    const std::optional<UndoSteps>& steps = failed.known.undo_steps;
    target.device.WriteStderr("ramparo: " +
                              CauseLine(failed, outcome, target.wait) +
                              (steps ? StepsDoneText(*steps) : "") + "\n");
  });
}

/// After a dry run that drew its count from a limit, how to apply its
/// plan: with the times it read, which the JSON has as "clock" too.
void TellPlanClock(const Outcome& outcome, ConsoleDevice& device) {
  const auto* placed = std::get_if<Placed>(&outcome.kind);
  if (placed == nullptr || !placed->dry_run || !outcome.draw_times ||
      !outcome.limit)
    return;
  const DrawTimes& times = *outcome.draw_times;
  std::string drawn = TimeText(times.sectors);
  if (const std::optional<LocalTime> count = DifferingCountTime(times))
    drawn += " and " + TimeText(*count);
  device.WriteStderr("ramparo: drawn at " + drawn +
                     ": apply this plan with --clock=" + ClockValue(times) +
                     "\n");
}

/// The close that failed after the record was saved, for a kind that
/// saved one.
const std::optional<RunTimeError>* CloseFailureOf(const Outcome& outcome) {
  if (const auto* placed = std::get_if<Placed>(&outcome.kind))
    return &placed->close_failure;
  if (const auto* undone = std::get_if<Undone>(&outcome.kind))
    return &undone->close_failure;
  return nullptr;
}

/// Tells last on standard error that standard output lost what it was
/// given, where it did, and gives the exit status. That status still
/// tells what became of the file; the help and the version, whose text is
/// all they give, end with the failed write's number instead.
int TellLostOutput(const Outcome& outcome, const ReportTarget& target) {
  const int32_t error = target.device.first_error();
  if (error == 0) return ExitStatusOf(outcome);
  const bool help = std::holds_alternative<HelpShown>(outcome.kind);
  const bool version =
      std::holds_alternative<VersionShown>(outcome.kind) && !target.json;
  const char* lost = help      ? "the help"
                     : version ? "the version"
                     : target.json ? "the JSON result"
                                   : "the report";
  target.device.WriteStderr(std::string("ramparo: ") + lost +
                            " was lost: standard output could not be "
                            "written: " +
                            OsErrorText(DescribeOsError(error)) + "\n");
  if (!help && !std::holds_alternative<VersionShown>(outcome.kind))
    return ExitStatusOf(outcome);
  return ExitStatusFor(
      ErrorCodeFor(OsErrorStatus(error).fault, FileStep::kWrite));
}

}  // namespace

void AnnounceWait(ConsoleDevice& device, const LockSubject& subject,
                  std::chrono::milliseconds wait) {
  const std::string held =
      subject.sector ? "sector " + std::to_string(*subject.sector) + "'s record"
                     : "the journal " + PrintableName(subject.journal);
  device.WriteStderr("ramparo: " + held +
                     " is locked by another program; waiting up to " +
                     Seconds(wait) + "\n");
}

int ReportOutcome(const Outcome& outcome, const ReportTarget& target) {
  ConsoleDevice& device = target.device;
  // Told, and the run goes on as the classic run does.
  for (const std::string& note : Notes(outcome))
    device.WriteStderr("ramparo: " + note + "\n");
  // Told, so that a sysop who looks finds why the journal holds them.
  for (const int line : outcome.passed_over)
    device.WriteStderr("ramparo: passed over line " + std::to_string(line) +
                       " of the journal " +
                       PrintableName(outcome.journal_path) +
                       ": a crash cut it short, before any change it could "
                       "name was made\n");
  const auto* refused = std::get_if<CommandLineRefused>(&outcome.kind);
  if (refused != nullptr && !refused->mistake.empty()) {
    // A mistake in the options: nothing was opened, created or touched.
    device.WriteStderr("ramparo: " + refused->mistake +
                       "\nTry 'ramparo --help'.\n");
  } else if (std::holds_alternative<HelpShown>(outcome.kind)) {
    device.WriteStdout(UsageText());
    return TellLostOutput(outcome, target);
  } else if (std::holds_alternative<VersionShown>(outcome.kind)) {
    if (!target.json) device.WriteStdout(VersionText());
  } else if (const auto* failed = std::get_if<Failed>(&outcome.kind)) {
    ReportFailed(*failed, outcome, target);
  } else {
    DrawEndLines(outcome, target.console);
    target.console.Restore();
    // Beside the classic screen, what was missing.
    if (refused != nullptr && !refused->no_limit.empty())
      device.WriteStderr("ramparo: " + refused->no_limit + "\n");
    TellPlanClock(outcome, device);
  }
  // The record was saved, so the run succeeded; the close's failure is
  // told beside the run's output, not as its result.
  const std::optional<RunTimeError>* close_failure = CloseFailureOf(outcome);
  if (close_failure != nullptr && *close_failure && !target.json) {
    const FailureCause& cause = *(*close_failure)->cause();
    device.WriteStderr("ramparo: the record was saved, but closing " +
                       PrintableName(cause.path) + " then failed: " +
                       Reason(**close_failure) + "\n");
  }
  // A file that cannot be the game's, or holds no port: why there was
  // nothing to place.
  if (const std::optional<PortlessFile>* portless = PortlessOf(outcome);
      portless != nullptr && *portless)
    device.WriteStderr("ramparo: " + PortlessText(**portless) + "\n");
  // An undo that leaves the change says why beside its screen.
  if (const auto* undone = std::get_if<Undone>(&outcome.kind);
      undone != nullptr && undone->rule->exit_status != 0)
    device.WriteStderr(AsStderrLine(UndoWords(*undone)));
  if (const auto* steps = std::get_if<UndoSteps>(&outcome.kind)) {
    for (const Undone& step : steps->steps)
      if (step.rule->exit_status != 0)
        device.WriteStderr(AsStderrLine(UndoWords(step)));
  }
  if (const auto* steps = std::get_if<UndoSteps>(&outcome.kind);
      steps != nullptr && !target.json) {
    for (const Undone& step : steps->steps)
      if (step.close_failure)
        device.WriteStderr("ramparo: the record was saved, but closing " +
                           PrintableName(step.close_failure->cause()->path) +
                           " then failed: " + Reason(*step.close_failure) +
                           "\n");
  }
  if (target.json) device.WriteStdout(OutcomeJson(outcome));
  return TellLostOutput(outcome, target);
}

}  // namespace ramparo
