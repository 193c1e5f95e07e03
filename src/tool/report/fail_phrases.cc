/*
 * Chooses the wording for a failure by matching its place, and for some places its file step,
 * against a constant table. The lookup hands back a row with its marks in braces still unfilled,
 * so the text is a template and not yet fit to print. The table never changes at run time, so
 * lookups need no set-up and may come in any order.
 */
#include "tool/report/fail_phrases.h"

#include "runtime/fail_places.h"
#include "tool/report/fail_places.h"

namespace ramparo {

namespace {

// A row with std::nullopt as its step fits every step, and also a failure that has none. The first
// fitting row wins, so a row for one step must stand above a std::nullopt row for the same place,
// or it would never be reached.
constexpr FailPhrase kFailPhrases[] = {
    // Refused for what another user could have made of it: the whole line.
    {places::kJournalUntrustedLink, std::nullopt, "{journal} is {reason}", true},
    {places::kJournalUntrusted, std::nullopt, "{journal} {reason}", true},
    {places::kJournalDamaged, std::nullopt,
     "{damage}; {nothing}; {mend}", true},
    {places::kJournalLockHeldElsewhere, std::nullopt,
     "{journal} is locked by another program; gave up after {wait} (see "
     "--wait)",
     false},
    {places::kJournalNotRegular, std::nullopt,
     "cannot use {journal}: it is not a regular file", false},
    {places::kJournalFolderSync, std::nullopt,
     "cannot flush the folder of {journal}, which this run made: {why}",
     false},
    {places::kJournalFolder, std::nullopt, "cannot create {journal}: {why}",
     false},
    {places::kUntrustedLink, std::nullopt, "{path} is {reason}", true},
    {places::kUntrustedHardLinks, std::nullopt, "{path} {reason}", true},
    {places::kSectorFileNamedTwice, std::nullopt, "{path} {reason}", true},
    {places::kNoSectorFile, std::nullopt,
     "{reason}; nothing was changed or created", true},
    {places::kNotRegularFile, FileStep::kOpen, "cannot use {path}: {why}",
     false},
    {places::kNotRegularFile, FileStep::kCreate, "cannot use {path}: {why}",
     false},
    {places::kNotRegularFile, FileStep::kWrite, "cannot write to {path}: {why}",
     false},
    {places::kLockHeldElsewhere, FileStep::kLock,
     "{record} is locked by another program; gave up after {wait} (see "
     "--wait)",
     false},
    // The failures of no file operation.
    {places::kFighterCountOverflow, std::nullopt,
     "{limit} drew a fighter count beyond the 16 bits of a record (a limit "
     "from -32768 to 32768 always fits); nothing was written",
     true},
    {runtime_places::kIntegerMarkMismatch, std::nullopt,
     "{limit} does not fit its type mark: % asks for a whole number from "
     "-32768 to 32767; nothing was written",
     true},
    {runtime_places::kLongMarkMismatch, std::nullopt,
     "{limit} does not fit its type mark: & asks for a whole number within "
     "32 bits; nothing was written",
     true},
    {runtime_places::kRadixNumberTooLarge, std::nullopt,
     "{limit} is a number too large to read; nothing was written", true},
    {runtime_places::kDecimalNumberTooLarge, std::nullopt,
     "{limit} is a number too large to read; nothing was written", true},
    {places::kOutOfMemory, std::nullopt, "memory ran out; nothing was written",
     true},
};

}  // namespace

// The result points into the static table: it stays valid for the whole run, and the caller must
// not free it.
const FailPhrase* FailPhraseFor(FailSite site, std::optional<FileStep> step) {
  // For kNotRegularFile at FileStep::kWrite, the kOpen and kCreate rows are passed over and
  // "cannot write to {path}: {why}" is returned. At kLock, or with no step, none of its three rows
  // fits.
  for (const FailPhrase& phrase : kFailPhrases)
    if (phrase.site == site && (!phrase.step || phrase.step == step))
      return &phrase;
  // Reached also by a place that has rows, when none is for this step, so callers must test for
  // null.
  return nullptr;
}

}  // namespace ramparo
