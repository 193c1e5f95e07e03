// The change that --undo takes back: the newest one in the journal for
// this twdata.dat that no undo's line has settled yet, found by reading
// the journal from its end, so that an undo of a recent change reads no
// more of a long journal than it needs.
#ifndef RAMPARO_TOOL_JOURNAL_CHANGE_SEARCH_H_
#define RAMPARO_TOOL_JOURNAL_CHANGE_SEARCH_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tool/journal/journal.h"
#include "tool/journal/journal_format.h"
#include "tool/journal/waiting_settlements.h"
#include "tool/report/outcome.h"

namespace ramparo {

/// The twdata.dat an undo works on, as the journal's lines name it.
struct JournalledFile {
  /// Its full path, every link resolved.
  std::string path;
  /// IdentityText of the file, "" where it is not known.
  std::string identity;
  /// A line names this file by its path, or by its identity: so that a
  /// hard link, a bind mount or a linked folder finds its changes. An
  /// identity agrees only with its birth time (IdentityText).
  bool IsNamedBy(const std::string& file, const std::string& id) const {
    return file == path || (!identity.empty() && id == identity);
  }
};

/// The words for an undo's line that settles no change of its record.
inline constexpr char kNamesNoChange[] =
    "its \"undoes\" names no change of the same record";

/// A failed read of the journal, raised with its cause.
[[noreturn]] void FailJournalRead(const Journal& journal, IoStatus status);

/// A damaged line stops an undo and a history alike: never guessed at,
/// the sysop mends or moves it. `damage` goes into `progress` for the
/// report.
[[noreturn]] void FailJournalDamaged(const Journal& journal,
                                     JournalDamage damage, Progress& progress);

/// Where `change`'s port is not the one `port_number` its record holds, no
/// run of the tool's wrote that line for this record: damage, as any
/// other. The damage then, else nothing.
std::optional<JournalDamage> PortMismatch(const JournalEntry& change,
                                          int16_t port_number);

/// The next line from the end that the undo and the history look at.
struct LineOfFile {
  enum class Kind : uint8_t { kEntry, kDamaged, kEnd };
  Kind kind = Kind::kEnd;
  /// Where the line starts.
  int64_t offset = 0;
  /// kEntry: the line, one of `file`'s.
  JournalEntry entry;
  /// kDamaged: what is wrong with it.
  std::string problem;
};

/// Reads `lines` on to the next line of `file`, or the next damaged line
/// that may be its: blank lines and every line of another file, damaged or
/// not, are passed over, and so are lines cut short by a crash, whose
/// offsets go to `passed_over`. Read failures are raised.
LineOfFile NextLineOfFile(Journal& journal, LinesFromTheEnd& lines,
                          const JournalledFile& file,
                          std::vector<int64_t>& passed_over);

struct ChangeSearch {
  /// The newest change for the file that is not settled yet, its `line`
  /// the number it goes by.
  std::optional<JournalEntry> change;
  /// The first line from the end that is no entry and may be the file's.
  std::optional<JournalDamage> damage;
  /// The lines cut short by a crash that the search passed over, by number.
  std::vector<int> passed_over;
};

/// Reads `journal` from its end: blank lines and lines cut short are
/// passed over, and so is every line of another file, damaged or not. An
/// undo's line settles the newest change of its file above it that no
/// line below it settles; one whose sector or line number does not match
/// that change is damage (past kHeldSettlements waiting lines, only the
/// line number is checked). The changes whose line numbers `also_settled`
/// holds count as settled: the steps a dry run of --undo=N took before.
/// Read failures are raised.
ChangeSearch FindChangeToUndo(Journal& journal, const JournalledFile& file,
                              const std::vector<int>& also_settled = {});

}  // namespace ramparo

#endif  // RAMPARO_TOOL_JOURNAL_CHANGE_SEARCH_H_
