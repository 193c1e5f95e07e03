// The words of the cause line for the failure places that have words of
// their own, beside the places themselves (tool/report/fail_places.h):
// one table, so that the report picks a phrase by looking it up, not by testing each
// place. A place without a row is told by its file step.
#ifndef RAMPARO_TOOL_REPORT_FAIL_PHRASES_H_
#define RAMPARO_TOOL_REPORT_FAIL_PHRASES_H_

#include <optional>

#include "runtime/run_time_error.h"

namespace ramparo {

/// The words for one place, at one step of a file operation or at any.
/// Marks that the report fills in: {path} the file's path, {journal} "the
/// journal PATH", {record} "sector N's record in PATH" (or the path alone),
/// {reason} the program's own reason, {why} the OS's error or that reason,
/// {wait} how long the run waited, {limit} "the limit 'TEXT'", {damage} the
/// damaged line and why, {nothing} what the undo or the history did not do
/// for it, {mend} how to mend it.
struct FailPhrase {
  FailSite site;
  std::optional<FileStep> step;
  const char* words;
  /// The words are the whole line: nothing about the change follows.
  bool whole;
};

/// The phrase for a failure at `site`, at `step` for one of a file
/// operation; null where the place has none of its own.
const FailPhrase* FailPhraseFor(FailSite site, std::optional<FileStep> step);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_REPORT_FAIL_PHRASES_H_
