// A file's lines read from its end towards its start, a piece at a time,
// so that what is read and held does not grow with the file: the newest
// lines of a long journal come first and cost the same as in a short one.
#ifndef RAMPARO_TOOL_JOURNAL_LINES_FROM_THE_END_H_
#define RAMPARO_TOOL_JOURNAL_LINES_FROM_THE_END_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace ramparo {

/// The longest line that is held; a longer one is passed over unread.
inline constexpr std::size_t kLongestLine = 16 * 1024;

struct FileLine {
  /// Where the line starts in the file.
  int64_t offset = 0;
  /// Its text, without its line end; empty for a line too long to hold.
  std::string_view text;
  /// False only for a last line that the file ends without a line end.
  bool has_end = true;
  bool too_long = false;
};

class LinesFromTheEnd {
 public:
  /// The lines of the first `size` bytes of the open file `handle`.
  LinesFromTheEnd(FileSystem& file_system, FileHandle handle, int64_t size);

  /// The next line up, into `line` (valid until the next call); false
  /// into `*more` once the start is passed. A failed read gives its
  /// status.
  IoStatus Next(FileLine* line, bool* more);

 private:
  /// The byte at `at`, reading the piece that holds it when needed.
  IoStatus Load(int64_t at);

  FileSystem& file_system_;
  FileHandle handle_;
  /// Where the lines not yet given end: the start of the last one given.
  int64_t end_;
  bool first_ = true;
  std::vector<char> piece_;
  std::size_t next_piece_;
  int64_t piece_start_ = 0;
  int64_t piece_end_ = 0;
  std::string joined_;
};

/// The number of line ends in the first `size` bytes of `handle`, read
/// from the start a piece at a time.
IoStatus CountLineEnds(FileSystem& file_system, FileHandle handle,
                       int64_t size, int64_t* count);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_JOURNAL_LINES_FROM_THE_END_H_
