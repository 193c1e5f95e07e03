// Feeds arbitrary journals to the journal's reader: a line is an entry or
// the damage it names, and what an undo would take is never a change that
// was undone already or one of another file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tool/journal.h"
#include "tool/sector_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ramparo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const JournalContents contents = ReadJournalText(text);

  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  if (contents.damage) {
    // The damage is the line after the last entry.
    if (contents.damage->line !=
        static_cast<int>(contents.entries.size()) + 1)
      std::abort();
    if (contents.damage->problem.empty()) std::abort();
  } else if (contents.entries.size() != lines) {
    std::abort();
  }

  std::vector<bool> undone(contents.entries.size() + 1, false);
  for (std::size_t i = 0; i < contents.entries.size(); ++i) {
    const JournalEntry& entry = contents.entries[i];
    if (entry.line != static_cast<int>(i) + 1) std::abort();
    if (entry.sector < 1 || entry.sector > kSectorCount) std::abort();
    if (entry.file.empty()) std::abort();
    if (!entry.undo) continue;
    if (entry.undoes < 1 || entry.undoes >= entry.line) std::abort();
    const JournalEntry& target =
        contents.entries[static_cast<std::size_t>(entry.undoes) - 1];
    if (target.undo || target.file != entry.file ||
        target.sector != entry.sector)
      std::abort();
    undone[static_cast<std::size_t>(entry.undoes)] = true;
  }

  for (const JournalEntry& entry : contents.entries) {
    const JournalEntry* next = NewestChangeNotUndone(contents, entry.file);
    if (next == nullptr) continue;
    if (next->undo || next->file != entry.file ||
        undone[static_cast<std::size_t>(next->line)])
      std::abort();
    // Nothing newer of that file is left to undo.
    for (std::size_t i = static_cast<std::size_t>(next->line);
         i < contents.entries.size(); ++i) {
      const JournalEntry& later = contents.entries[i];
      if (!later.undo && later.file == entry.file &&
          !undone[static_cast<std::size_t>(later.line)])
        std::abort();
    }
  }
  return 0;
}
