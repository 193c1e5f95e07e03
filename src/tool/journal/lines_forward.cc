#include "tool/journal/lines_forward.h"

#include <algorithm>
#include <string_view>

namespace ramparo {

namespace {

/// What one read brings: the longest line held, and its line end.
constexpr std::size_t kForwardPiece = kLongestLine + 1;

}  // namespace

LinesForward::LinesForward(FileSystem& file_system, FileHandle handle,
                           int64_t offset, int64_t size)
    : file_system_(file_system), handle_(handle), next_(offset), size_(size) {}

IoStatus LinesForward::Next(FileLine* line, bool* more) {
  *more = false;
  bool too_long = false;
  for (;;) {
    if (next_ >= size_) return IoFault::kNone;
    // The piece from the line's start, read again where it ends too soon.
    const auto wanted = static_cast<std::size_t>(
        std::min<int64_t>(static_cast<int64_t>(kForwardPiece), size_ - next_));
    const int64_t piece_end =
        piece_start_ + static_cast<int64_t>(piece_.size());
    if (next_ < piece_start_ ||
        next_ + static_cast<int64_t>(wanted) > piece_end) {
      piece_.resize(wanted);
      std::size_t total = 0;
      while (total < wanted) {
        std::size_t done = 0;
        const IoStatus status = file_system_.ReadAt(
            handle_, next_ + static_cast<int64_t>(total), piece_.data() + total,
            wanted - total, &done);
        if (!status.ok()) return status;
        if (done == 0) return IoFault::kDeviceError;
        total += done;
      }
      piece_start_ = next_;
    }
    const char* start = piece_.data() + (next_ - piece_start_);
    const std::string_view rest(start, wanted);
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos && wanted == kForwardPiece) {
      // Longer than any line held: passed over to its end, and told.
      next_ += static_cast<int64_t>(wanted);
      too_long = true;
      continue;
    }
    line->offset = next_;
    line->has_end = end != std::string_view::npos;
    line->too_long = too_long;
    const std::size_t length = line->has_end ? end : wanted;
    line->text = too_long ? std::string_view() : rest.substr(0, length);
    next_ += static_cast<int64_t>(length) + (line->has_end ? 1 : 0);
    *more = true;
    return IoFault::kNone;
  }
}

}  // namespace ramparo
