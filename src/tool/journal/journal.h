// journal/: the journal of changes: its lines' format, reading it from the
// end, the search for a change, and the undo with its table of states.
//
// The journal of the changes (--journal=FILE): one line a change, each a
// JSON object (tool/journal/journal_format.h), appended under a lock on
// the whole file and flushed, so that a run can be undone and a night's runs read
// back. Where a line goes beside its change is the write-back's rules 1, 6,
// 7 and 8 (tool/record/record_write_back.h).
#ifndef RAMPARO_TOOL_JOURNAL_JOURNAL_H_
#define RAMPARO_TOOL_JOURNAL_JOURNAL_H_

#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/timer.h"
#include "runtime/run_time_error.h"
#include "tool/journal/journal_format.h"
#include "tool/journal/lines_forward.h"
#include "tool/journal/lines_from_the_end.h"
#include "tool/record/lock_wait.h"
#include "tool/report/step_failure.h"

namespace ramparo {

class Journal {
 public:
  /// `path` as the command line gave it, from the current directory. A
  /// journal that `rehearses` is opened, never made, locked or written.
  Journal(FileSystem& file_system, Timer& timer, std::string path,
          LockWaiting waiting, bool rehearses);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  /// twdata.dat as the journal is checked against: its identity and its
  /// folder's, where known.
  struct DataFile {
    std::optional<FileIdentity> file;
    std::optional<FileIdentity> folder;
  };
  /// Why this journal cannot serve beside twdata.dat: it is that file, or
  /// a name in its folder that is twdata.dat in any letter case, there or
  /// not, or the file that standard output or standard error goes to.
  /// Asked before anything is opened for writing; the words of the
  /// refusal, or none.
  std::optional<std::string> Refusal(const DataFile& data);

  /// Opens the journal, making it when missing and `create`, and locks the
  /// whole of it against other runs, waiting as long as for a record; the
  /// lock is held until the journal is closed. False when it is missing
  /// and not made. A dry run only finds that it could be made or opened
  /// for appending, and that the lock is free.
  bool Open(bool create);

  /// Appends the line of `entry` under the number it gets here (the next
  /// line's), whole and flushed, with the folder of a journal that this
  /// run made. On any failure the line is cut back out (rule 7) and the
  /// failure raised, naming the line should it stay. A dry run appends
  /// nothing.
  void Append(JournalEntry entry);
  /// Takes the line that Append added back out (rule 7). The line that
  /// stays, with why where the OS said; none once the cut is flushed.
  LineLeft TakeBack();
  /// The line that Append added, kept for good as the change it names
  /// stays in the file.
  LineLeft Keep() const { return LineLeft{appended_line_, true, full_path_, {}}; }
  /// The number of the line that Append added and that stays, or 0.
  int appended_line() const { return appended_line_; }

  /// The journal's lines from its end, for the undo; none when the journal
  /// is not open.
  LinesFromTheEnd ReadFromTheEnd();
  /// The journal's lines from `offset` down to its end, for the history.
  LinesForward ReadForwardFrom(int64_t offset);
  /// The number of the line that starts at `offset` (from 1), counted from
  /// the journal's start: for the lines that carry no number of their own.
  int LineNumberAt(int64_t offset);

  /// The journal's full path, for the messages and the JSON.
  const std::string& full_path() const { return full_path_; }

 private:
  [[noreturn]] void Fail(IoStatus status, FileStep step, FailSite place);
  /// A link at the journal's name that leads nowhere: its target is never
  /// made, so that a link planted there cannot steer where a file goes.
  [[noreturn]] void FailDanglingLink(FailSite place);
  /// A journal that another user could have steered: a file they may
  /// write, or one of several names in a folder they may write.
  [[noreturn]] void FailUntrusted(std::string reason);
  /// A link on the journal's path that the link rule does not follow.
  [[noreturn]] void FailUntrustedLink();
  /// A refusal of the program's own at `step` on `path`, for `reason`.
  [[noreturn]] void Refuse(FailSite place, FileStep step, std::string path,
                           std::string reason);
  /// The open journal's status; a failure to learn it fails the read.
  FileStatus Status();
  void Close();
  void Lock();
  /// The number the next appended line gets: one past the nearest line
  /// from the end that carries its number, counting the lines after it;
  /// the lines counted from the start where none does.
  int NextLineNumber(int64_t size);

  FileSystem& file_system_;
  Timer& timer_;
  std::string path_;
  std::string full_path_;
  LockWaiting waiting_;
  bool rehearses_;
  FileHandle handle_ = 0;
  bool open_ = false;
  /// The run made the journal: its folder is flushed with the first line.
  bool made_ = false;
  /// The size before Append, and the number of the line it added.
  int64_t size_before_ = 0;
  int64_t size_after_ = 0;
  int appended_line_ = 0;
};

}  // namespace ramparo

#endif  // RAMPARO_TOOL_JOURNAL_JOURNAL_H_
