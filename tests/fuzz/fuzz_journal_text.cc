// Feeds arbitrary journals to the journal's reader and to the undo's
// search: a line read back from its end is the line read from the start; an
// entry written out reads back the same; and what an undo would take is a
// change of this file with every newer change of it settled, with no line
// below it that stops the undo.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/journal/change_search.h"
#include "tool/journal/journal.h"
#include "tool/journal/journal_format.h"
#include "tool/journal/lines_from_the_end.h"

namespace ramparo {
namespace {

/// One journal held in memory; every other call is refused.
class OneFile final : public FileSystem {
 public:
  explicit OneFile(std::string_view text) : text_(text) {}

  IoStatus OpenDirectory(const std::string&, DirectoryHandle*) override {
    return IoFault::kNotSupported;
  }
  void CloseDirectory(DirectoryHandle) override {}
  std::string FullPath(const std::string&, const std::string& name) override {
    return "/" + name;
  }
  IoStatus FindNamesIgnoringCase(DirectoryHandle, const std::string&,
                                 std::vector<std::string>* found) override {
    found->clear();
    return IoFault::kNone;
  }
  IoStatus GetFolderStatus(DirectoryHandle, const std::string&,
                           FileStatus* status) override {
    *status = FileStatus{};
    return IoFault::kNone;
  }
  IoStatus OpenFile(DirectoryHandle, const std::string&, FileAccess,
                    FileHandle*) override {
    return IoFault::kNotSupported;
  }
  IoStatus OpenForAppending(const std::string&, bool, FileHandle* handle,
                            bool* made, FileStatus* folder) override {
    *folder = FileStatus{};
    *handle = 1;
    *made = false;
    return IoFault::kNone;
  }
  IoStatus CloseFile(FileHandle) override { return IoFault::kNone; }
  IoStatus GetPathStatus(const std::string&, FileStatus*) override {
    return IoFault::kNotFound;
  }
  IoStatus GetStreamStatus(Stream, FileStatus*) override {
    return IoFault::kNotRegularFile;
  }
  IoStatus CheckCreatable(const std::string&) override {
    return IoFault::kNone;
  }
  IoStatus SyncDirectory(const std::string&) override {
    return IoFault::kNotSupported;
  }
  std::string UserName(uint32_t user) override { return std::to_string(user); }
  std::string GroupName(uint32_t group) override {
    return std::to_string(group);
  }
  IoStatus ReadAt(FileHandle, int64_t offset, void* buffer, std::size_t count,
                  std::size_t* done) override {
    const auto at = static_cast<std::size_t>(offset);
    *done = at < text_.size() ? std::min(count, text_.size() - at) : 0;
    if (*done > 0) std::memcpy(buffer, text_.data() + at, *done);
    return IoFault::kNone;
  }
  IoStatus WriteAt(FileHandle, int64_t, const void*, std::size_t,
                   std::size_t*) override {
    return IoFault::kNotSupported;
  }
  IoStatus GetFileStatus(FileHandle, FileStatus* status) override {
    status->size = static_cast<int64_t>(text_.size());
    status->regular = true;
    return IoFault::kNone;
  }
  IoStatus ReserveRange(FileHandle, int64_t, int64_t) override {
    return IoFault::kNotSupported;
  }
  IoStatus TruncateFile(FileHandle, int64_t) override {
    return IoFault::kNotSupported;
  }
  IoStatus SyncFile(FileHandle) override { return IoFault::kNotSupported; }
  IoStatus TryLockRange(FileHandle, int64_t, int64_t, bool) override {
    return IoFault::kNone;
  }
  IoStatus TestLockRange(FileHandle, int64_t, int64_t, bool) override {
    return IoFault::kNone;
  }

 private:
  std::string_view text_;
};

class StillTimer final : public Timer {
 public:
  std::chrono::milliseconds Elapsed() override { return {}; }
  void Sleep(std::chrono::milliseconds) override {}
};

struct Line {
  std::string_view text;
  bool has_end;
};

std::vector<Line> SplitFromTheStart(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back({text.substr(start), false});
      break;
    }
    lines.push_back({text.substr(start, end - start), true});
    start = end + 1;
  }
  return lines;
}

bool Same(const JournalEntry& a, const JournalEntry& b) {
  return a.settled == b.settled && a.line == b.line && a.time == b.time &&
         a.file == b.file && a.identity == b.identity && a.sector == b.sector &&
         a.port == b.port && a.before == b.before && a.after == b.after &&
         a.undoes == b.undoes;
}

}  // namespace
}  // namespace ramparo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ramparo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<Line> lines = SplitFromTheStart(text);
  std::vector<JournalLineRead> reads;
  for (const Line& line : lines) {
    const bool too_long = line.text.size() > kLongestLine;
    reads.push_back(too_long ? JournalLineRead{}
                             : ReadJournalLine(line.text, line.has_end));
    const JournalLineRead& read = reads.back();
    if (read.kind == JournalLineRead::Kind::kDamaged && read.problem.empty() &&
        !too_long)
      std::abort();
    if (read.kind != JournalLineRead::Kind::kEntry) continue;
    // What a line says, written out again with a number, as the tool
    // writes every line, says the same. (A line without one is the first
    // release's, whose \u0080 to \u00ff in "file" are bytes.)
    JournalEntry entry = read.entry;
    if (entry.line == 0) {
      entry.line = INT32_MAX;
      entry.undoes = std::min(entry.undoes, INT32_MAX - 1);
    }
    const JournalLineRead again =
        ReadJournalLine(WriteJournalLine(entry), true);
    if (again.kind != JournalLineRead::Kind::kEntry ||
        !Same(again.entry, entry))
      std::abort();
  }

  // The lines from the end are the lines from the start, turned round.
  OneFile files(text);
  {
    LinesFromTheEnd from_the_end(files, 1, static_cast<int64_t>(text.size()));
    std::size_t index = lines.size();
    for (;;) {
      FileLine line;
      bool more = false;
      if (!from_the_end.Next(&line, &more).ok()) std::abort();
      if (!more) break;
      if (index == 0) std::abort();
      const Line& expected = lines[--index];
      if (line.has_end != expected.has_end ||
          line.too_long != (expected.text.size() > kLongestLine) ||
          (!line.too_long && line.text != expected.text) ||
          line.offset != expected.text.data() - text.data())
        std::abort();
    }
    if (index != 0) std::abort();
  }

  // The file the first entry names, by path alone.
  std::string file = "/tw/d";
  for (const JournalLineRead& read : reads)
    if (read.kind == JournalLineRead::Kind::kEntry) {
      file = read.entry.file;
      break;
    }
  const JournalledFile journalled{file, ""};
  const auto ours = [&](const JournalLineRead& read) {
    return read.kind == JournalLineRead::Kind::kEntry &&
           journalled.IsNamedBy(read.entry.file, read.entry.identity);
  };
  StillTimer timer;
  Journal journal(files, timer, "j", {}, false);
  if (!journal.Open(false)) std::abort();
  const ChangeSearch search = FindChangeToUndo(journal, journalled);
  // Below what the undo takes (or in the whole journal, when it takes
  // nothing and met no damage), each change of the file has a settling
  // line below it, and none stops the undo.
  std::size_t from = 0;
  if (search.change) {
    if (search.change->line < 1 || search.damage) std::abort();
    if (search.change->settles() || search.change->file != file) std::abort();
    // The line it came from, the newest that says the same: by the number
    // it carries, or by its place where it carries none.
    std::optional<std::size_t> at;
    for (std::size_t i = reads.size(); i-- > 0 && !at;) {
      const JournalEntry& entry = reads[i].entry;
      JournalEntry numbered = entry;
      if (numbered.line == 0) numbered.line = static_cast<int>(i) + 1;
      if (ours(reads[i]) && !entry.settles() && Same(numbered, *search.change))
        at = i;
    }
    if (!at) std::abort();
    from = *at + 1;
  }
  if (!search.damage) {
    int unsettled = 0;
    for (std::size_t i = reads.size(); i-- > from;) {
      const JournalLineRead& read = reads[i];
      if (read.kind == JournalLineRead::Kind::kDamaged &&
          !(read.file && !journalled.IsNamedBy(*read.file, read.identity)))
        std::abort();
      if (!ours(read)) continue;
      unsettled += read.entry.settles() ? -1 : 1;
      if (unsettled > 0) std::abort();
    }
  }
  for (const int passed : search.passed_over) {
    const std::size_t at = static_cast<std::size_t>(passed) - 1;
    if (at >= reads.size() ||
        reads[at].kind != JournalLineRead::Kind::kCutShort)
      std::abort();
  }
  return 0;
}
