#include "tool/journal/change_search.h"

#include <algorithm>
#include <cstdint>

#include "tool/report/fail_places.h"
#include "tool/report/file_error_codes.h"

namespace ramparo {

namespace {

/// An undo's line read on the way up, whose change is still above.
struct Settlement {
  int undoes;
  int sector;
  int64_t offset;
};

/// The widest spread of line numbers that the bitmap holds: 4 MB.
constexpr int64_t kWidestSpread = int64_t{1} << 25;

constexpr char kNamesNoChange[] =
    "its \"undoes\" names no change of the same record";

[[noreturn]] void FailRead(const Journal& journal, IoStatus status) {
  RaiseRunTimeError(
      ErrorCodeFor(status.fault, FileStep::kRead), places::kJournalRead,
      FileFailureCause(FileStep::kRead, journal.full_path(), status.os_error));
}

/// The undo lines read on the way up whose changes are still above, in
/// the order undos took them, the last read on top. The first
/// kHeldSettlements are held whole; past them a numbered line is one bit
/// of a bitmap of the line numbers they settle, which a valid journal
/// gives in rising order from the end, so that the newest bit is the
/// highest. An unnumbered line on top of the bits is held whole again.
class WaitingSettlements {
 public:
  bool empty() const {
    return held_.empty() && bits_set_ == 0 && above_.empty();
  }

  /// False where the line cannot be the one an undo wrote after those
  /// already waiting: it settles a line no higher than theirs.
  bool Push(const Settlement& settlement, bool numbered) {
    if (!above_.empty() || (bits_set_ > 0 && !numbered)) {
      above_.push_back(settlement);
      return true;
    }
    if (held_.size() < kHeldSettlements || !numbered) {
      held_.push_back(settlement);
      return true;
    }
    if (bits_set_ == 0) {
      base_ = settlement.undoes;
      top_ = settlement.undoes;
    } else if (settlement.undoes <= top_ ||
               settlement.undoes - base_ >= kWidestSpread) {
      return false;
    }
    const int64_t bit = settlement.undoes - base_;
    const auto word = static_cast<std::size_t>(bit / 64);
    if (word >= bits_.size()) bits_.resize(word + 1, 0);
    bits_[word] |= uint64_t{1} << (bit % 64);
    top_ = settlement.undoes;
    ++bits_set_;
    return true;
  }

  /// Takes the settlement on top. One from the bitmap is known by the line
  /// number it settles alone: its sector 0 and its offset -1.
  Settlement Pop() {
    if (!above_.empty()) return Take(above_);
    if (bits_set_ == 0) return Take(held_);
    const Settlement top{static_cast<int>(top_), 0, -1};
    const int64_t bit = top_ - base_;
    bits_[static_cast<std::size_t>(bit / 64)] &= ~(uint64_t{1} << (bit % 64));
    if (--bits_set_ > 0) {
      int64_t below = bit - 1;
      while (!(bits_[static_cast<std::size_t>(below / 64)] >> (below % 64) & 1))
        --below;
      top_ = base_ + below;
    } else {
      bits_.clear();
      bits_.shrink_to_fit();
    }
    return top;
  }

 private:
  static Settlement Take(std::vector<Settlement>& from) {
    const Settlement last = from.back();
    from.pop_back();
    return last;
  }

  std::vector<Settlement> held_;
  std::vector<uint64_t> bits_;
  int64_t base_ = 0;
  int64_t top_ = 0;
  int64_t bits_set_ = 0;
  std::vector<Settlement> above_;
};

/// Where the line of `file` that says it settles line `undoes` starts,
/// read again from the end: for a settlement known by its bit alone.
int64_t SettlingLineOffset(Journal& journal, const JournalledFile& file,
                           int undoes) {
  LinesFromTheEnd lines = journal.ReadFromTheEnd();
  for (;;) {
    FileLine line;
    bool more = false;
    if (const IoStatus status = lines.Next(&line, &more); !status.ok())
      FailRead(journal, status);
    if (!more) return 0;
    if (line.too_long) continue;
    const JournalLineRead read = ReadJournalLine(line.text, line.has_end);
    if (read.kind == JournalLineRead::Kind::kEntry && read.entry.settles() &&
        read.entry.undoes == undoes &&
        file.IsNamedBy(read.entry.file, read.entry.identity))
      return line.offset;
  }
}

}  // namespace

ChangeSearch FindChangeToUndo(Journal& journal, const JournalledFile& file,
                              const std::vector<int>& also_settled) {
  ChangeSearch search;
  LinesFromTheEnd lines = journal.ReadFromTheEnd();
  // Settled in the order undos take them: the newest change first, so
  // the undo's line read last pairs with the next change up.
  WaitingSettlements settlements;
  std::vector<int64_t> passed_over;
  std::optional<int64_t> damaged_at;
  std::string problem;
  for (;;) {
    FileLine line;
    bool more = false;
    if (const IoStatus status = lines.Next(&line, &more); !status.ok())
      FailRead(journal, status);
    if (!more) break;
    if (line.too_long) {
      damaged_at = line.offset;
      problem = "it is longer than " + std::to_string(kLongestLine / 1024) +
                " KB, which no journal line is";
      break;
    }
    const JournalLineRead read = ReadJournalLine(line.text, line.has_end);
    if (read.kind == JournalLineRead::Kind::kBlank) continue;
    if (read.kind == JournalLineRead::Kind::kCutShort) {
      // Written whole before any change: a line cut short names none.
      passed_over.push_back(line.offset);
      continue;
    }
    if (read.kind == JournalLineRead::Kind::kDamaged) {
      // Another file's line, however damaged, is another file's to mend.
      if (read.file && !file.IsNamedBy(*read.file, read.identity)) continue;
      damaged_at = line.offset;
      problem = read.problem;
      break;
    }
    const JournalEntry& entry = read.entry;
    if (!file.IsNamedBy(entry.file, entry.identity)) continue;
    if (entry.settles()) {
      if (!settlements.Push(
              Settlement{entry.undoes, entry.sector, line.offset},
              entry.format == JournalFormat::kNumbered)) {
        damaged_at = line.offset;
        problem = kNamesNoChange;
        break;
      }
      continue;
    }
    if (settlements.empty()) {
      int number = entry.line;
      if (entry.format == JournalFormat::kUnnumbered &&
          (!also_settled.empty()))
        number = journal.LineNumberAt(line.offset);
      // A step a dry run took already: as good as settled.
      if (std::find(also_settled.begin(), also_settled.end(), number) !=
          also_settled.end())
        continue;
      search.change = entry;
      if (search.change->format == JournalFormat::kUnnumbered)
        search.change->line =
            number != 0 ? number : journal.LineNumberAt(line.offset);
      break;
    }
    const Settlement settled = settlements.Pop();
    const bool known_by_bit = settled.offset < 0;
    if ((!known_by_bit && settled.sector != entry.sector) ||
        (entry.format == JournalFormat::kNumbered &&
         settled.undoes != entry.line)) {
      damaged_at = known_by_bit
                       ? SettlingLineOffset(journal, file, settled.undoes)
                       : settled.offset;
      problem = kNamesNoChange;
      break;
    }
  }
  if (damaged_at)
    search.damage = JournalDamage{journal.LineNumberAt(*damaged_at), problem};
  for (const int64_t offset : passed_over)
    search.passed_over.push_back(journal.LineNumberAt(offset));
  return search;
}

}  // namespace ramparo
