// The journal's lines: one JSON object a line, written and read here only.
// A run's line says what it changes in a record; an undo's line settles
// the run's line it names. Every key and result name of a line lives here,
// and --json uses the same ones.
#ifndef RAMPARO_TOOL_JOURNAL_JOURNAL_FORMAT_H_
#define RAMPARO_TOOL_JOURNAL_JOURNAL_FORMAT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "tool/report/json_text.h"
#include "tool/record/draw_times.h"
#include "tool/record/sector_record.h"

namespace ramparo {

/// The keys and result names that a journal line shares with --json.
namespace journal_keys {
inline constexpr char kTime[] = "time";
inline constexpr char kFile[] = "file";
inline constexpr char kIdentity[] = "identity";
inline constexpr char kLine[] = "line";
inline constexpr char kResult[] = "result";
inline constexpr char kSector[] = "sector";
inline constexpr char kPort[] = "port";
inline constexpr char kFighters[] = "fighters";
inline constexpr char kOwner[] = "owner";
inline constexpr char kMode[] = "mode";
inline constexpr char kBefore[] = "before";
inline constexpr char kAfter[] = "after";
inline constexpr char kUndoes[] = "undoes";
inline constexpr char kLimit[] = "limit";
inline constexpr char kClock[] = "clock";
inline constexpr char kCountClock[] = "count_clock";
}  // namespace journal_keys

/// The three fields a run changes.
struct FighterFields {
  int16_t fighters = 0;
  int16_t owner = 0;
  int16_t mode = 0;
  static FighterFields Of(const SectorRecord& record) {
    return {record.FighterCount(), record.FighterOwner(), record.FighterMode()};
  }
  friend bool operator==(const FighterFields&, const FighterFields&) = default;
};

/// A state of the record as an undo finds it (tool/journal/undo_table.h).
struct UndoRule;

/// The formats of the journal's lines, which a line tells by one rule
/// (the reader's, in journal_format.cc): a line with a "line" key is
/// kNumbered; one without is kUnnumbered, whose number is its place in the
/// journal and whose "file" writes each byte above ASCII as its own
/// \u0080 to \u00ff escape.
enum class JournalFormat : uint8_t {
  kUnnumbered = 1,
  kNumbered = 2,
};
/// The oldest format that is read, and the one that is written.
inline constexpr JournalFormat kOldestReadFormat = JournalFormat::kUnnumbered;
inline constexpr JournalFormat kWrittenFormat = JournalFormat::kNumbered;

/// The "result" of a run's line.
inline constexpr char kChangeResult[] = "done";

/// One line of the journal.
struct JournalEntry {
  /// An undo's line: the rule of the record's state that it settled the
  /// change by, whose name it carries; null for a run's change.
  const UndoRule* settled = nullptr;
  /// The line's own number, as it was written (from 1); 0 for a line
  /// of the kUnnumbered format.
  int line = 0;
  JournalFormat format = kWrittenFormat;
  std::string time;
  /// twdata.dat's full path, every link resolved.
  std::string file;
  /// twdata.dat's identity (IdentityText), "" for a line that has none.
  std::string identity;
  int sector = 0;
  int16_t port = 0;
  /// The three fields as the change or the undo found them under the
  /// lock, and as it left them.
  FighterFields before;
  FighterFields after;
  /// An undo's line: the number of the line it settles.
  int undoes = 0;
  /// A run's line: the value its limit was read as.
  std::optional<double> limit;
  /// A run's line: the times of day its draws were seeded from. Written,
  /// not read back: a line with them or without is an entry all the same.
  std::optional<DrawTimes> draw_times;

  bool settles() const { return settled != nullptr; }
};

/// `{"fighters":…,"owner":…,"mode":…}`, as lines and --json write them.
JsonObject FieldsJson(const FighterFields& fields);

/// "clock", and "count_clock" where the count's reading differs, as
/// lines and --json write them.
void AddDrawTimes(const DrawTimes& times, JsonObject& json);

/// The line for `entry`, without its line end.
std::string WriteJournalLine(const JournalEntry& entry);

/// "2026-12-22T03:00:00.00Z".
std::string JournalTime(const UtcTime& time);

/// A file's identity as a line carries it: "device:inode" on POSIX, the
/// volume serial number and the file index on Windows, in decimal, then
/// ":" and the birth time in nanoseconds where the system tells it
/// ("device:inode:birth"); "" for a file index of 0, which names no file.
/// A line of either form reads; two identities agree only as whole texts,
/// so that a file number given again to a later file, whose birth time
/// differs, is not taken for the file it once named.
std::string IdentityText(const FileIdentity& identity);

/// A line of the journal that is no entry: which, and why.
struct JournalDamage {
  int line = 0;
  std::string problem;
};

/// What one line of the journal holds.
struct JournalLineRead {
  enum class Kind : uint8_t {
    kEntry,
    /// Empty, or white space only: what an editor leaves.
    kBlank,
    /// The start of a line that a crash cut short: it ends the file
    /// without its line end, or it is an object that stops before its
    /// end, or it holds zeros, which a crash leaves where a device sector
    /// of it never reached the disk.
    kCutShort,
    kDamaged,
  };
  Kind kind = Kind::kDamaged;
  JournalEntry entry;
  /// For kDamaged: why it is no entry.
  std::string problem;
  /// For kDamaged: the "file" and "identity" that the line's object names,
  /// when it is an object that names them.
  std::optional<std::string> file;
  std::string identity;
};

/// Reads one line, its line end (LF, or CR LF) taken off; `has_end` is
/// false for the last line of a file that does not end with one.
JournalLineRead ReadJournalLine(std::string_view text, bool has_end);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_JOURNAL_JOURNAL_FORMAT_H_
