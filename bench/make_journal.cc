// make_journal: a long journal shared by two twdata.dat files, as years of
// journalled runs and their undos leave it, and the two files as those
// lines leave them; for bench/long_journal.sh.
//
//   make_journal JOURNAL LINES  DATA_A PATH_A IDENTITY_A  DATA_B PATH_B IDENTITY_B
//
// DATA_A and DATA_B are read as the files stood before line 1 and written
// back as the lines leave them; PATH_x and IDENTITY_x are what the lines
// name them by. Line 1 is a change of A that stays; every later change of
// A is settled by an undo's line below it. B's newest change that no line
// settles is line LINES - 2, and a change of A and its undo follow it.
// Every line is the tool's own writing, read back by the tool's reader.
//
//   make_journal --runs-then-undos JOURNAL LINES  DATA_A PATH_A IDENTITY_A
//                DATA_B PATH_B IDENTITY_B
//
// The journal whose runs all come before their undos, all of them B's:
// line 1 is a change that stays, then half the rest are changes, sector
// after sector with a port, and the other half their undos, the newest
// first. A is left as it is.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tool/journal/journal_format.h"
#include "tool/journal/undo_table.h"
#include "universe.h"

namespace {

using ramparo::FighterFields;
using ramparo::JournalEntry;
namespace universe = ramparo::universe;

/// The most changes of one file that wait for their undo at once.
constexpr std::size_t kDeepest = 8;

/// A fixed sequence, so that every journal of the same length is the same.
class Draws {
 public:
  uint32_t Below(uint32_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint32_t>(state_ % bound);
  }
  bool Coin() { return Below(2) == 0; }

 private:
  uint64_t state_ = 0x9E3779B97F4A7C15u;
};

struct Side {
  universe::Bytes data;
  std::string path;
  std::string identity;
  /// Its changes that no line settles yet, the newest last.
  std::vector<JournalEntry> open;
  /// How many of them stay for good: A's line 1.
  std::size_t kept = 0;

  FighterFields Fields(int sector) const {
    return {universe::GetField(data, sector, ramparo::kFighterCountOffset),
            universe::GetField(data, sector, ramparo::kFighterOwnerOffset),
            universe::GetField(data, sector, ramparo::kFighterModeOffset)};
  }
  void Store(int sector, const FighterFields& fields) {
    universe::SetField(data, sector, ramparo::kFighterCountOffset, fields.fighters);
    universe::SetField(data, sector, ramparo::kFighterOwnerOffset, fields.owner);
    universe::SetField(data, sector, ramparo::kFighterModeOffset, fields.mode);
  }
  int16_t Port(int sector) const {
    return universe::GetField(data, sector, ramparo::kPortNumberOffset);
  }
};

/// The clock of the lines: a few minutes between one and the next.
class Times {
 public:
  std::string Next(Draws& draws) {
    using namespace std::chrono;
    at_ += seconds(1 + draws.Below(900));
    const sys_days day = floor<days>(at_);
    const year_month_day date(day);
    const hh_mm_ss<seconds> time(at_ - day);
    return ramparo::JournalTime(
        {static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
         static_cast<int>(unsigned(date.day())), static_cast<int>(time.hours().count()),
         static_cast<int>(time.minutes().count()),
         static_cast<int>(time.seconds().count()),
         static_cast<int>(draws.Below(100))});
  }

 private:
  std::chrono::sys_seconds at_ =
      std::chrono::sys_days(std::chrono::year{2020} / 1 / 1) + std::chrono::hours(3);
};

/// A run's change: a sector with a port and no fighters, as a run takes.
JournalEntry Change(Side& side, int line, Draws& draws, Times& times) {
  int sector = 0;
  do {
    sector = static_cast<int>(1 + draws.Below(ramparo::kSectorCount));
  } while (side.Port(sector) == 0 || side.Fields(sector).fighters != 0);
  JournalEntry entry;
  entry.line = line;
  entry.time = times.Next(draws);
  entry.file = side.path;
  entry.identity = side.identity;
  entry.sector = sector;
  entry.port = side.Port(sector);
  entry.before = side.Fields(sector);
  entry.after = {static_cast<int16_t>(1 + draws.Below(250)),
                 ramparo::OwnerForPort(entry.port), 1};
  side.Store(sector, entry.after);
  side.open.push_back(entry);
  return entry;
}

/// An undo's line for the newest open change: the record held what the
/// change wrote, and was put back.
JournalEntry Undo(Side& side, int line, Draws& draws, Times& times) {
  const JournalEntry change = side.open.back();
  side.open.pop_back();
  JournalEntry entry;
  entry.settled = ramparo::UndoRuleNamed("undone");
  entry.line = line;
  entry.time = times.Next(draws);
  entry.file = side.path;
  entry.identity = side.identity;
  entry.undoes = change.line;
  entry.sector = change.sector;
  entry.port = change.port;
  entry.before = side.Fields(change.sector);
  entry.after = change.before;
  side.Store(change.sector, entry.after);
  return entry;
}

/// A change of the next sector with a port after `*sector`, whatever its
/// fighters: a run's line as one that found them so would write it.
JournalEntry ChangeOfTheNext(Side& side, int line, int* sector, Draws& draws,
                             Times& times) {
  do {
    *sector = *sector % ramparo::kSectorCount + 1;
  } while (side.Port(*sector) == 0);
  JournalEntry entry;
  entry.line = line;
  entry.time = times.Next(draws);
  entry.file = side.path;
  entry.identity = side.identity;
  entry.sector = *sector;
  entry.port = side.Port(*sector);
  entry.before = side.Fields(*sector);
  entry.after = {static_cast<int16_t>(1 + draws.Below(250)),
                 ramparo::OwnerForPort(entry.port), 1};
  side.Store(*sector, entry.after);
  side.open.push_back(entry);
  return entry;
}

/// A change or an undo, whichever the file has room for, else either.
JournalEntry Step(Side& side, int line, Draws& draws, Times& times,
                  bool may_change) {
  const bool can_undo = side.open.size() > side.kept;
  const bool can_change = may_change && side.open.size() < kDeepest;
  if (can_change && (!can_undo || draws.Coin()))
    return Change(side, line, draws, times);
  return Undo(side, line, draws, times);
}

bool SameEntry(const JournalEntry& a, const JournalEntry& b) {
  return a.settled == b.settled && a.line == b.line && a.time == b.time &&
         a.file == b.file && a.identity == b.identity && a.sector == b.sector &&
         a.port == b.port && a.before == b.before && a.after == b.after &&
         a.undoes == b.undoes;
}

}  // namespace

int main(int argc, char** argv) {
  const bool runs_then_undos =
      argc > 1 && std::string(argv[1]) == "--runs-then-undos";
  if (runs_then_undos) {
    --argc;
    ++argv;
  }
  if (argc != 9) {
    std::fprintf(stderr,
                 "usage: make_journal JOURNAL LINES DATA_A PATH_A IDENTITY_A "
                 "DATA_B PATH_B IDENTITY_B\n");
    return 2;
  }
  const long lines = std::strtol(argv[2], nullptr, 10);
  if (lines < 4 || lines > INT32_MAX) {
    std::fprintf(stderr, "make_journal: LINES must be from 4 up\n");
    return 2;
  }
  const int last = static_cast<int>(lines);
  Side a{universe::ReadFile(argv[3]), argv[4], argv[5], {}, 1};
  Side b{universe::ReadFile(argv[6]), argv[7], argv[8], {}, 0};
  for (const Side* side : {&a, &b}) {
    if (side->data.size() != universe::kFullFileSize) {
      std::fprintf(stderr, "make_journal: %s is no whole twdata.dat\n",
                   side == &a ? argv[3] : argv[6]);
      return 1;
    }
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  Draws draws;
  Times times;
  std::string text;
  for (int line = 1; line <= last; ++line) {
    JournalEntry entry;
    // A's open changes beyond line 1, and the lines left to settle them
    // before B's last change.
    const auto unsettled = static_cast<long>(a.open.size()) - 1;
    const long room = static_cast<long>(last - 2 - line);
    if (runs_then_undos) {
      // Line 1, then the runs of B, then their undos.
      static int sector = 0;
      const int runs = (last - 1) / 2;
      if (line == 1)
        entry = Change(b, line, draws, times);
      else if (line <= 1 + runs)
        entry = ChangeOfTheNext(b, line, &sector, draws, times);
      else if (b.open.size() > 1)
        entry = Undo(b, line, draws, times);
      else
        break;
    } else if (line == 1 || line == last - 1) {
      entry = Change(a, line, draws, times);
    } else if (line == last - 2) {
      entry = Change(b, line, draws, times);
    } else if (line == last || unsettled == room) {
      entry = Undo(a, line, draws, times);
    } else if (draws.Coin() && (unsettled < room - 1 || a.open.size() > a.kept)) {
      entry = Step(a, line, draws, times, unsettled < room - 1);
    } else {
      entry = Step(b, line, draws, times, true);
    }
    const std::string written = ramparo::WriteJournalLine(entry);
    const ramparo::JournalLineRead read = ramparo::ReadJournalLine(written, true);
    if (read.kind != ramparo::JournalLineRead::Kind::kEntry ||
        !SameEntry(read.entry, entry)) {
      std::fprintf(stderr, "make_journal: line %d does not read back: %s\n",
                   line, written.c_str());
      return 1;
    }
    text += written;
    text += '\n';
    if (text.size() >= (1u << 20) || line == last ||
        (runs_then_undos && b.open.size() == 1 && line > 1)) {
      if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
        std::perror(argv[1]);
        return 1;
      }
      text.clear();
    }
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const bool as_planned =
      runs_then_undos ? a.open.empty() && b.open.size() == 1 &&
                            b.open.front().line == 1
                      : a.open.size() == 1 && a.open.front().line == 1 &&
                            !b.open.empty() && b.open.back().line == last - 2;
  if (!as_planned) {
    std::fprintf(stderr, "make_journal: the last lines are not as planned\n");
    return 1;
  }
  if (!universe::WriteFile(argv[3], a.data) || !universe::WriteFile(argv[6], b.data)) {
    std::perror("make_journal");
    return 1;
  }
  return 0;
}
