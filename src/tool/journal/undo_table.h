// The undo's one table: how the record found under the lock stands against
// the change's line (as after it, as before it, torn between the two, or
// changed since), and for each state what the undo writes, the line it
// appends, the result's name in that line and in --json, the words on the
// screen, the exit status and the words of --history. The line is a claim,
// the record the truth.
#ifndef RAMPARO_TOOL_JOURNAL_UNDO_TABLE_H_
#define RAMPARO_TOOL_JOURNAL_UNDO_TABLE_H_

#include <span>
#include <string_view>

#include "tool/journal/journal_format.h"

namespace ramparo {

/// One state of the record, and all that an undo does and tells for it.
struct UndoRule {
  /// Whether the record's fields `found` stand so against a change from
  /// `before` to `after`; the first rule that holds is the record's.
  bool (*holds)(const FighterFields& found, const FighterFields& before,
                const FighterFields& after);
  /// The change is put back: the record gets the line's `before` again,
  /// and the settling line follows the flushed put-back. Otherwise nothing
  /// is written, and the line follows the file's close.
  bool puts_back;
  /// The settling line's "result", and --json's for the undo.
  const char* result;
  /// --json's "result" for a dry run.
  const char* dry_result;
  /// The words on the screen, and a dry run's: {sector} is the sector,
  /// {restored} the fields put back ("0, 0, 0"), {found} the fields found
  /// ("fighters 0, owner 0, mode 0"), {expected} the fields the line says
  /// the change left ("214, -32768, 1"). A state whose exit status is not
  /// 0 tells its words on standard error too.
  const char* words;
  const char* dry_words;
  /// --json names the fields the line says the change left ("expected").
  bool tells_expected;
  int exit_status;
  /// --history's words: how a change settled by this rule was settled
  /// ("undone torn"), and how a change whose record is in this state
  /// stands now: its --json name ("torn") and its words.
  struct HistoryWords {
    const char* settled;
    const char* now;
    const char* now_words;
  } history;
};

/// The rule of the record whose fields are `found`, against `change`.
const UndoRule& UndoRuleFor(const FighterFields& found,
                            const JournalEntry& change);

/// The rule whose settling lines carry `result`, or null for none.
const UndoRule* UndoRuleNamed(std::string_view result);

/// Each rule in turn, for the tests that go through them all.
std::span<const UndoRule> UndoRules();

}  // namespace ramparo

#endif  // RAMPARO_TOOL_JOURNAL_UNDO_TABLE_H_
