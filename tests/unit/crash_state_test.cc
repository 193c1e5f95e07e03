// Power cuts at every step of a journalled run and of its undo: each
// on-disk state a cut may leave is built from the flushes the fake file
// system saw, and an undo there must bring the record back to what it held
// before the run, with a run after it going on as usual.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "support/fake_platform.h"
#include "tool/journal/journal.h"
#include "tool/journal/journal_format.h"
#include "tool/report/outcome.h"
#include "tool/journal/undo_table.h"
#include "tool/record/placement.h"
#include "tool/record/random_choices.h"
#include "tool/record/sector_file.h"
#include "tool/journal/undo.h"
#include "universe.h"

namespace ramparo {
namespace {

using Event = FakeFileSystem::DiskEvent;
using Files = std::map<std::string, universe::Bytes>;

constexpr char kData[] = "/game/twdata.dat";
constexpr char kJournal[] = "/logs/changes.log";
/// The unit a device writes whole or not at all.
constexpr int64_t kDeviceSector = 512;
/// A straddling sector: its FighterCount lies at 23036, and a device
/// sector ends at 23040.
constexpr int kStraddlingSector = 31;

/// One journalled run or undo, and what it did to the disk.
struct Recorded {
  Outcome outcome;
  Files after;
  std::vector<Event> events;
};

enum class Step : uint8_t { kRun, kUndo };

Recorded Drive(const Files& before, Step step) {
  FakeFileSystem files;
  for (const auto& [path, data] : before) files.files[path].data = data;
  FakeConsoleDevice device;
  FakeClock clock;
  FakeTimer timer;
  Recorded recorded;
  {
    SectorFile file(files, timer);
    Journal journal(files, timer, kJournal, {}, false);
    if (step == Step::kUndo) {
      recorded.outcome = UndoNewestChange(file, journal, clock);
    } else {
      Console console(device, ScreenStyle::kNone);
      RandomState random;
      recorded.outcome =
          PlacePortFighters({console, file, clock, random, &journal}, "250");
    }
  }
  for (const auto& [path, file] : files.files) recorded.after[path] = file.data;
  recorded.events = files.disk_events;
  return recorded;
}

/// [from, to) ranges of a write, cut where device sectors meet.
std::vector<std::pair<int64_t, int64_t>> Pieces(const Event& write) {
  std::vector<std::pair<int64_t, int64_t>> pieces;
  const int64_t end = write.offset + static_cast<int64_t>(write.bytes.size());
  for (int64_t from = write.offset; from < end;) {
    const int64_t to =
        std::min(end, (from / kDeviceSector + 1) * kDeviceSector);
    pieces.emplace_back(from, to);
    from = to;
  }
  return pieces;
}

/// Applies the pieces of `event` in `kept` (a bit each; a truncation has
/// one) to `data`.
void Apply(universe::Bytes& data, const Event& event, std::size_t kept) {
  if (event.kind == Event::Kind::kTruncate) {
    if (kept & 1) data.resize(static_cast<std::size_t>(event.offset));
    return;
  }
  const auto pieces = Pieces(event);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (((kept >> i) & 1) == 0) continue;
    const auto [from, to] = pieces[i];
    // A piece kept beyond one lost leaves a hole, which reads as zeros.
    if (data.size() < static_cast<std::size_t>(to))
      data.resize(static_cast<std::size_t>(to));
    std::copy(event.bytes.begin() + (from - event.offset),
              event.bytes.begin() + (to - event.offset), data.begin() + from);
  }
}

std::string Folder(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

struct CrashState {
  Files files;
  /// What the cut lost, kept or tore.
  std::string how;
};

/// Every state a power cut after the first `k` of `events` can leave on a
/// disk that held `before` durably: each file as of its last flush, then
/// each later write lost, kept or torn into any of its device sectors,
/// each later truncation lost or kept, and a file made after its folder's
/// last flush gone altogether.
std::vector<CrashState> CrashStates(const Files& before,
                                    const std::vector<Event>& events,
                                    std::size_t k) {
  std::map<std::string, std::size_t> flushed_up_to;
  for (std::size_t i = 0; i < k; ++i)
    if (events[i].kind == Event::Kind::kSync) flushed_up_to[events[i].path] = i;
  Files durable = before;
  struct Open {
    std::size_t event;
    std::size_t choices;
  };
  std::vector<Open> open;
  for (std::size_t i = 0; i < k; ++i) {
    const Event& e = events[i];
    if (e.kind == Event::Kind::kCreate) {
      durable[e.path];
      const bool named = std::any_of(
          events.begin() + static_cast<std::ptrdiff_t>(i) + 1,
          events.begin() + static_cast<std::ptrdiff_t>(k), [&](const Event& f) {
            return f.kind == Event::Kind::kSyncFolder &&
                   f.path == Folder(e.path);
          });
      if (!named) open.push_back({i, 2});
    } else if (e.kind == Event::Kind::kWrite ||
               e.kind == Event::Kind::kTruncate) {
      const auto flushed = flushed_up_to.find(e.path);
      if (flushed != flushed_up_to.end() && i < flushed->second)
        Apply(durable[e.path], e, ~std::size_t{0});
      else
        open.push_back({i, e.kind == Event::Kind::kWrite
                               ? std::size_t{1} << Pieces(e).size()
                               : 2});
    }
  }
  std::size_t count = 1;
  for (const Open& o : open) count *= o.choices;
  std::vector<CrashState> states;
  for (std::size_t n = 0; n < count; ++n) {
    CrashState state{durable, ""};
    std::vector<std::string> gone;
    std::size_t digits = n;
    for (const Open& o : open) {
      const std::size_t choice = digits % o.choices;
      digits /= o.choices;
      const Event& e = events[o.event];
      if (e.kind == Event::Kind::kCreate) {
        if (choice == 1) gone.push_back(e.path);
        state.how += e.path + (choice == 1 ? " gone; " : " there; ");
        continue;
      }
      Apply(state.files[e.path], e, choice);
      state.how +=
          e.path + (e.kind == Event::Kind::kWrite ? " write " : " cut to ") +
          std::to_string(e.offset) + "+" + std::to_string(e.bytes.size()) +
          (choice == 0 ? " lost; "
           : choice == o.choices - 1
               ? " kept; "
               : " torn, pieces kept " + std::to_string(choice) + "; ");
    }
    for (const std::string& path : gone) state.files.erase(path);
    states.push_back(std::move(state));
  }
  return states;
}

std::string FieldsIn(const Files& files, int sector) {
  const universe::Bytes& data = files.at(kData);
  return std::to_string(universe::GetField(data, sector, kFighterCountOffset)) +
         "/" +
         std::to_string(universe::GetField(data, sector, kFighterOwnerOffset)) +
         "/" +
         std::to_string(universe::GetField(data, sector, kFighterModeOffset));
}

/// The result of an undo or a run, as its JSON names it.
std::string ResultOf(const Outcome& outcome) {
  if (std::holds_alternative<Placed>(outcome.kind)) return "done";
  if (const auto* undone = std::get_if<Undone>(&outcome.kind))
    return undone->rule->result;
  if (std::holds_alternative<NothingToUndo>(outcome.kind))
    return "nothing-to-undo";
  return "kind " + std::to_string(outcome.kind.index());
}

/// What an undo or a run said, for a failure's message.
std::string Told(const Outcome& outcome) {
  std::string told = ResultOf(outcome);
  if (const auto* failed = std::get_if<Failed>(&outcome.kind)) {
    told += ", " + std::string(failed->failure.what());
    if (failed->known.journal_damage)
      told += ", " + failed->known.journal_damage->problem;
  }
  return told;
}

universe::Bytes Sample() { return universe::MakeSampleUniverse(5); }

/// A universe where only the straddling sector qualifies.
universe::Bytes Straddling() {
  universe::Bytes data = universe::MakeBareUniverse(11);
  universe::SetSector(data, kStraddlingSector, 700, 0);
  return data;
}

/// A journal holding `lines` lines of another twdata.dat, which put the
/// next lines at other places in the journal's device sectors.
universe::Bytes JournalOf(int lines) {
  std::string text;
  for (int line = 1; line <= lines; ++line) {
    JournalEntry other;
    other.line = line;
    other.time = "2026-12-22T03:04:05.06Z";
    other.file = "/elsewhere/twdata.dat";
    other.sector = 9;
    other.port = 7;
    other.after = {5, 1158, 1};
    text += WriteJournalLine(other) + "\n";
  }
  return universe::Bytes(text.begin(), text.end());
}

struct Scenario {
  const char* name;
  universe::Bytes (*universe)();
  /// The lines the journal holds before the run; -1: there is none yet.
  int earlier_lines;
};

const Scenario kScenarios[] = {
    {"an empty journal", Sample, 0},
    {"no journal yet", Sample, -1},
    // The record, and the undo's line, cross a device sector's end.
    {"a straddling record", Straddling, 1},
    // The run's line crosses one.
    {"two earlier lines", Sample, 2},
};

TEST(CrashStateTest, AnUndoAfterAnyPowerCutLeavesTheRecordAsBeforeTheRun) {
  /// The writes that some scenario tears, by step and file.
  std::set<std::string> torn;
  for (const Scenario& scenario : kScenarios) {
    Files start{{kData, scenario.universe()}};
    if (scenario.earlier_lines >= 0)
      start[kJournal] = JournalOf(scenario.earlier_lines);
    const Recorded run = Drive(start, Step::kRun);
    ASSERT_EQ(ResultOf(run.outcome), "done")
        << scenario.name << ": " << Told(run.outcome);
    const int sector = std::get<Placed>(run.outcome.kind).at.sector;
    const std::string before = FieldsIn(start, sector);
    const Recorded undo = Drive(run.after, Step::kUndo);
    ASSERT_EQ(ResultOf(undo.outcome), "undone")
        << scenario.name << ": " << Told(undo.outcome);

    const struct {
      const char* name;
      const Files& durable;
      const std::vector<Event>& events;
    } steps[] = {{"run", start, run.events}, {"undo", run.after, undo.events}};
    for (const auto& step : steps) {
      for (const Event& e : step.events)
        if (e.kind == Event::Kind::kWrite && Pieces(e).size() > 1)
          torn.insert(std::string(step.name) + " " + e.path);
      for (std::size_t k = 0; k <= step.events.size(); ++k) {
        for (const CrashState& state :
             CrashStates(step.durable, step.events, k)) {
          const std::string where =
              std::string(scenario.name) + ", the " + step.name +
              " cut after " + std::to_string(k) + " of " +
              std::to_string(step.events.size()) + " disk events: " + state.how;
          const Recorded again = Drive(state.files, Step::kUndo);
          const std::string result = ResultOf(again.outcome);
          EXPECT_TRUE(result == "undone" || result == "undone-torn" ||
                      result == "already-as-before" ||
                      result == "nothing-to-undo")
              << where << "\n  the undo: " << Told(again.outcome);
          EXPECT_EQ(FieldsIn(again.after, sector), before)
              << where << "\n  the undo: " << Told(again.outcome);
          const Recorded next = Drive(again.after, Step::kRun);
          EXPECT_EQ(ExitStatusOf(next.outcome), 0)
              << where << "\n  the next run: " << Told(next.outcome);
        }
      }
    }
  }
  // Every write of both steps is torn somewhere.
  EXPECT_EQ(torn, (std::set<std::string>{std::string("run ") + kData,
                                         std::string("run ") + kJournal,
                                         std::string("undo ") + kData,
                                         std::string("undo ") + kJournal}));
}

}  // namespace
}  // namespace ramparo
