// The undo lines read on the way up a journal whose changes are still
// above them, for the undo's search and the history: held so that what is
// held stays small whatever the journal holds.
#ifndef RAMPARO_TOOL_JOURNAL_WAITING_SETTLEMENTS_H_
#define RAMPARO_TOOL_JOURNAL_WAITING_SETTLEMENTS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ramparo {

struct UndoRule;

/// The undo lines waiting for their change that are held whole, sector and
/// all; past them a waiting line is a bit of a bitmap of line numbers, so
/// that a journal whose runs all come before their undos costs a bit a line.
inline constexpr std::size_t kHeldSettlements = 4096;

/// An undo's line read on the way up, whose change is still above.
struct Settlement {
  int undoes = 0;
  int sector = 0;
  /// Where it starts; -1 for one known by its bit alone.
  int64_t offset = 0;
  /// How it settled its change, and its own number, for the history.
  const UndoRule* rule = nullptr;
  int line = 0;
};

/// The widest spread of line numbers that the bitmap holds: 4 MB.
inline constexpr int64_t kWidestSpread = int64_t{1} << 25;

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
    newest_bit_offset_ = settlement.offset;
    bit_pushed_ = true;
    return true;
  }

  /// Where the newest line known by its bit starts, once after each such
  /// line is pushed: the history reads the lines it waits for from there
  /// down.
  bool TakeNewBitPush(int64_t* offset) {
    if (!bit_pushed_) return false;
    bit_pushed_ = false;
    *offset = newest_bit_offset_;
    return true;
  }

  /// Takes the settlement on top. One from the bitmap is known by the line
  /// number it settles alone: its sector 0 and its offset -1.
  Settlement Pop() {
    if (!above_.empty()) return Take(above_);
    if (bits_set_ == 0) return Take(held_);
    const Settlement top{static_cast<int>(top_), 0, -1, nullptr, 0};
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
  int64_t newest_bit_offset_ = 0;
  bool bit_pushed_ = false;
};

}  // namespace ramparo

#endif  // RAMPARO_TOOL_JOURNAL_WAITING_SETTLEMENTS_H_
