// A file's lines read from a place towards its end, a piece at a time: for
// the history, which reads down again to the undo lines it waits for.
#ifndef RAMPARO_TOOL_JOURNAL_LINES_FORWARD_H_
#define RAMPARO_TOOL_JOURNAL_LINES_FORWARD_H_

#include <cstdint>
#include <vector>

#include "platform/file_system.h"
#include "tool/journal/lines_from_the_end.h"

namespace ramparo {

class LinesForward {
 public:
  /// The lines of the open file `handle` from `offset` up to `size`.
  LinesForward(FileSystem& file_system, FileHandle handle, int64_t offset,
               int64_t size);

  /// The next line down, into `line` (valid until the next call); false
  /// into `*more` at the end. A failed read gives its status.
  IoStatus Next(FileLine* line, bool* more);

 private:
  FileSystem& file_system_;
  FileHandle handle_;
  int64_t next_;
  int64_t size_;
  std::vector<char> piece_;
  int64_t piece_start_ = 0;
};

}  // namespace ramparo

#endif  // RAMPARO_TOOL_JOURNAL_LINES_FORWARD_H_
