#include "tool/journal/lines_from_the_end.h"

#include <algorithm>
#include <cstring>

namespace ramparo {

namespace {

/// What one read brings at most: enough for a thousand lines of the
/// tool's. The first brings a few lines only, and each after it twice as
/// many, so that a run, which needs the last line, reads little more.
constexpr std::size_t kPiece = 256 * 1024;
constexpr std::size_t kFirstPiece = 4 * 1024;

/// Reads `count` bytes at `offset` whole, as a file system may bring them
/// in parts.
IoStatus ReadWhole(FileSystem& file_system, FileHandle handle, int64_t offset,
                   char* bytes, std::size_t count) {
  std::size_t total = 0;
  while (total < count) {
    std::size_t done = 0;
    const IoStatus status =
        file_system.ReadAt(handle, offset + static_cast<int64_t>(total),
                           bytes + total, count - total, &done);
    if (!status.ok()) return status;
    // None is a file cut short meanwhile.
    if (done == 0) return IoFault::kDeviceError;
    total += done;
  }
  return IoFault::kNone;
}

/// Just past the last line end in [from, at), or `from` when there is
/// none. Eight bytes are looked at a time: a line is a few hundred.
const char* AfterLastLineEnd(const char* from, const char* at) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kLineEnds = kOnes * '\n';
  while (at - from >= 8) {
    uint64_t word;
    std::memcpy(&word, at - 8, sizeof word);
    // A byte of `word` is '\n' exactly when this has a high bit set.
    const uint64_t zero_where_end = word ^ kLineEnds;
    if (((zero_where_end - kOnes) & ~zero_where_end & (kOnes << 7)) != 0) break;
    at -= 8;
  }
  while (at > from && at[-1] != '\n') --at;
  return at;
}

}  // namespace

LinesFromTheEnd::LinesFromTheEnd(FileSystem& file_system, FileHandle handle,
                                 int64_t size)
    : file_system_(file_system),
      handle_(handle),
      end_(size),
      next_piece_(kFirstPiece) {}

IoStatus LinesFromTheEnd::Load(int64_t at) {
  if (at >= piece_start_ && at < piece_end_) return IoFault::kNone;
  // The piece ends just past `at`: reading goes on towards the start.
  piece_end_ = at + 1;
  piece_start_ =
      std::max<int64_t>(0, piece_end_ - static_cast<int64_t>(next_piece_));
  next_piece_ = std::min(next_piece_ * 2, kPiece);
  piece_.resize(static_cast<std::size_t>(piece_end_ - piece_start_));
  const IoStatus status = ReadWhole(file_system_, handle_, piece_start_,
                                    piece_.data(), piece_.size());
  if (!status.ok()) piece_start_ = piece_end_ = 0;
  return status;
}

IoStatus LinesFromTheEnd::Next(FileLine* line, bool* more) {
  *more = false;
  if (end_ <= 0) return IoFault::kNone;
  // The line's own end: the line end before `end_`, except for a last
  // line that has none.
  int64_t text_end = end_;
  line->has_end = true;
  if (first_) {
    first_ = false;
    if (IoStatus status = Load(end_ - 1); !status.ok()) return status;
    if (piece_[static_cast<std::size_t>(end_ - 1 - piece_start_)] == '\n')
      --text_end;
    else
      line->has_end = false;
  } else {
    --text_end;  // the '\n' that ends it
  }
  // Its start: just past the line end before it, or the file's start.
  int64_t start = text_end;
  while (start > 0) {
    if (IoStatus status = Load(start - 1); !status.ok()) return status;
    const char* from = piece_.data();
    const char* at = AfterLastLineEnd(from, from + (start - piece_start_));
    start = piece_start_ + (at - from);
    if (at > from) break;
  }
  line->offset = start;
  const int64_t length = text_end - start;
  line->too_long = length > static_cast<int64_t>(kLongestLine);
  line->text = {};
  if (!line->too_long && length > 0) {
    if (start >= piece_start_ && text_end <= piece_end_) {
      line->text = std::string_view(piece_.data() + (start - piece_start_),
                                    static_cast<std::size_t>(length));
    } else {
      joined_.resize(static_cast<std::size_t>(length));
      if (IoStatus status = ReadWhole(file_system_, handle_, start,
                                      joined_.data(), joined_.size());
          !status.ok())
        return status;
      line->text = joined_;
    }
  }
  end_ = start;
  *more = true;
  return IoFault::kNone;
}

IoStatus CountLineEnds(FileSystem& file_system, FileHandle handle,
                       int64_t size, int64_t* count) {
  *count = 0;
  std::vector<char> piece(kPiece);
  for (int64_t at = 0; at < size;) {
    const auto n = static_cast<std::size_t>(
        std::min<int64_t>(size - at, static_cast<int64_t>(kPiece)));
    if (IoStatus status = ReadWhole(file_system, handle, at, piece.data(), n);
        !status.ok())
      return status;
    for (const char* p = piece.data(), *end = p + n;
         (p = static_cast<const char*>(memchr(p, '\n',
                                              static_cast<std::size_t>(end - p)))) !=
         nullptr;
         ++p)
      ++*count;
    at += static_cast<int64_t>(n);
  }
  return IoFault::kNone;
}

}  // namespace ramparo
