// The journal of the changes (--journal=FILE): one line a change, each a
// JSON object, appended under a lock on the whole file and flushed, so
// that a run can be undone and a night's runs read back.
#ifndef RAMPARO_TOOL_JOURNAL_H_
#define RAMPARO_TOOL_JOURNAL_H_

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/timer.h"
#include "tool/outcome.h"

namespace ramparo {

/// One line of the journal, as read back.
struct JournalEntry {
  int line = 0;  ///< from 1
  /// An undo's line rather than a run's.
  bool undo = false;
  std::string file;  ///< twdata.dat's full path
  int sector = 0;
  int16_t port = 0;
  FighterFields before;
  FighterFields after;  ///< as written
  int undoes = 0;       ///< for an undo: the line it undid
};

/// What a journal holds: its entries, or the first line that is none.
struct JournalContents {
  std::vector<JournalEntry> entries;
  std::optional<JournalDamage> damage;
};

/// The entry for `file` that the next undo puts back: the newest change
/// not undone yet. None when nothing is left.
const JournalEntry* NewestChangeNotUndone(const JournalContents& contents,
                                          const std::string& file);

/// Reads the journal's text: every line an entry, or the damage.
JournalContents ReadJournalText(std::string_view text);

class Journal {
 public:
  /// `path` as the command line gave it, from the current directory. A
  /// journal that `rehearses` is opened, never made, locked or written.
  Journal(FileSystem& file_system, Timer& timer, std::string path,
          std::chrono::milliseconds patience, bool rehearses);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  /// Opens the journal, making it when missing and `create`, and locks the
  /// whole of it against other runs, waiting as long as for a record; the
  /// lock is held until the journal is closed. False when it is missing
  /// and not made. A dry run only finds that it could be, and that the
  /// lock is free.
  bool Open(bool create);
  /// Everything in it.
  JournalContents Read();
  /// Appends `line` on a line of its own and flushes it, under the lock;
  /// on any failure the journal is cut back to what it was, and the
  /// failure raised. Closes the journal.
  void Append(const std::string& line);
  /// The journal's full path, for the messages and the JSON.
  const std::string& full_path() const { return full_path_; }

 private:
  [[noreturn]] void Fail(IoStatus status, FileStep step, FailSite place);
  void Close();
  void Lock();

  FileSystem& file_system_;
  Timer& timer_;
  std::string path_;
  std::string full_path_;
  std::chrono::milliseconds patience_;
  bool rehearses_;
  FileHandle handle_ = 0;
  bool open_ = false;
};

}  // namespace ramparo

#endif  // RAMPARO_TOOL_JOURNAL_H_
