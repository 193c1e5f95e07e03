/*
 * Keeps the command-line options in one constant table and answers from it lookups by id, by exact
 * name and by name in any letter case, guesses at misspelled names, and the help text. An id
 * doubles as a row's index, which a compile-time check ties to the row order. The name searches
 * walk the rows from the top and hand out pointers into the table, or null. The help is built from
 * the same rows, so a changed name, value or description shows up there without further edits.
 */
#include "tool/cli/option_table.h"

#include <algorithm>
#include <array>
#include <vector>

#include "runtime/ascii_case.h"

namespace ramparo {

namespace {

// An undo knows its change from the journal alone; a survey counts, and
// places nothing.
constexpr OptionId kNotWithSurvey[] = {OptionId::kFighters};
// A list is of every sector, --sector of one.
constexpr OptionId kNotWithList[] = {OptionId::kSector};
// The named times seed the draws of a limit, which a given count and an
// undo do not make.
constexpr OptionId kNotWithClock[] = {OptionId::kFighters, OptionId::kUndo,
                                      OptionId::kSurvey};
// A conflicting pair stands in one list only: undo against the clock is in `kNotWithClock`, not
// here. A check for conflicts therefore has to consult the lists of both options.
constexpr OptionId kNotWithUndo[] = {OptionId::kExclude, OptionId::kSector,
                                     OptionId::kFighters, OptionId::kSurvey};
// The history only reads: it lists, and undoes nothing.
constexpr OptionId kNotWithHistory[] = {
    OptionId::kExclude, OptionId::kSector, OptionId::kFighters,
    OptionId::kSurvey,  OptionId::kUndo,   OptionId::kDryRun};

// Row order serves two ends: it must follow the ids, and it is the order in which the help prints.
// The line ends inside a help string are where the help breaks its right-hand column, so each
// piece has to be short enough for one screen line.
constexpr OptionRow kOptionRows[] = {
    {OptionId::kDirectory, "directory", Takes::kPlace, "DIR",
     "work on DIR/twdata.dat instead of the\n"
     "one in the current directory",
     'C', "", {}},
    {OptionId::kDryRun, "dry-run", Takes::kNothing, "",
     "everything a run does but the write:\n"
     "it ends as the run would end now,\n"
     "and locks and writes nothing",
     0, "", {}},
    {OptionId::kSurvey, "survey", Takes::kNothing, "",
     "count the sectors with a port, those\n"
     "a run can pick, and those whose\n"
     "fighters are tied to their port; with\n"
     "--sector=N, show sector N's record",
     0, "", kNotWithSurvey},
    {OptionId::kList, "list", Takes::kNothing, "",
     "with --survey: also list the sectors\n"
     "a run can pick and those whose\n"
     "fighters are tied to their port",
     0, "", kNotWithList},
    {OptionId::kExclude, "exclude", Takes::kChoice, "LIST",
     "never place in the sectors of LIST,\n"
     "such as 1-10,42,990-1000; a survey\n"
     "leaves them out of its counts",
     0, "", {}},
    {OptionId::kSector, "sector", Takes::kChoice, "N",
     "place at sector N (1 to 1000) instead\n"
     "of a random one; nothing is written\n"
     "if it does not qualify",
     0, "", {}},
    {OptionId::kFighters, "fighters", Takes::kChoice, "N",
     "place exactly N fighters (-32768 to\n"
     "32767) instead of a random count;\n"
     "then no limit is given",
     0, "", {}},
    {OptionId::kClock, "clock", Takes::kChoice, "HH:MM:SS.cc",
     "draw as a run at that time of day\n"
     "would (two times, joined by a comma:\n"
     "the second for the count), as a dry\n"
     "run tells it",
     0, "", kNotWithClock},
    {OptionId::kJson, "json", Takes::kNothing, "",
     "one JSON object on standard output\n"
     "instead of the screen texts",
     0, "", {}},
    {OptionId::kWait, "wait", Takes::kPlace, "SECONDS",
     "how long to wait for a record that\n"
     "another program has locked (default\n"
     "5, 0 = do not wait)",
     0, "", {}},
    {OptionId::kJournal, "journal", Takes::kPlace, "FILE",
     "append a line for every change to\n"
     "FILE (made when missing), ahead of\n"
     "the change; not twdata.dat, nor the\n"
     "file the output goes to",
     0, "", {}},
    {OptionId::kUndo, "undo", Takes::kMaybe, "N",
     "with --journal: take back the newest\n"
     "change in FILE for this twdata.dat,\n"
     "unless the record changed since; the\n"
     "next --undo goes on to the one before;\n"
     "=N or =all: the N newest, or all",
     0, "", kNotWithUndo},
    {OptionId::kHistory, "history", Takes::kMaybe, "N",
     "with --journal: list this twdata.dat's\n"
     "changes in FILE, newest first, how each\n"
     "was settled or what an undo would meet;\n"
     "=N: the N newest only",
     0, "", kNotWithHistory},
    {OptionId::kHelp, "help", Takes::kNothing, "", "show this text and exit",
     0, ", /?", {}},
    {OptionId::kVersion, "version", Takes::kNothing, "",
     "show the version and exit", 0, "", {}},
};

/// RowOf looks a row up by its place.
constexpr bool RowsInTheOrderOfTheirIds() {
  for (std::size_t i = 0; i < std::size(kOptionRows); ++i)
    if (static_cast<std::size_t>(kOptionRows[i].id) != i) return false;
  return true;
}
// Stops the build when a row is moved or inserted out of order; otherwise `RowOf` would quietly
// return another option's row.
static_assert(RowsInTheOrderOfTheirIds());

/// The edits (insert, delete, replace, or two neighbours swapped) that
/// make `a` into `b`: "wiat" is one from "wait", two from "list".
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Three rows of the table: the one before last, the last, and this one.
  std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1),
      row(b.size() + 1);
  // Row zero: making an empty text into the first j characters of `b` takes j inserts.
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The cheapest of deleting a character of `a`, inserting one of `b`, or going on from both
      // prefixes, which costs 1 unless the characters match.
      row[j] = std::min({last[j] + 1, row[j - 1] + 1,
                         last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap builds on the row two back, which exists only from i = 2 on. For "wiat" and "wait"
      // at i = j = 3, `before[1]` is 0 ("w" against "w"), so the swap costs 1 where two
      // replacements would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // Rotates the rows without copying: the finished row ends up in `last`, the former `last` in
    // `before`, and the oldest becomes `row`, to be overwritten.
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[b.size()];
}

/// The lines of `text`, cut at its line ends.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // An empty text gives no lines, and a line end at the very end adds no empty line after it.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::span<const OptionRow> OptionRows() { return kOptionRows; }

// Indexes without a range check, so `id` must be one that has a row.
const OptionRow& RowOf(OptionId id) {
  return kOptionRows[static_cast<std::size_t>(id)];
}

// Compares the whole name exactly; the table's names carry no dashes, so `name` must come without
// them.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptionRows)
    if (row.name == name) return &row;
  return nullptr;
}

// Lowering `name` alone is enough, as the table's names are all lower case.
const OptionRow* FindIgnoringCase(std::string_view name) {
  return FindOption(AsciiLowered(name));
}

const OptionRow* NearestOption(std::string_view name) {
  // Letter case is no edit; a hyphen left out is one.
  const std::string lower = AsciiLowered(name);
  const OptionRow* nearest = nullptr;
  // Starting at 3 admits only names at most two edits away; anything further gives null.
  std::size_t best = 3;
  for (const OptionRow& row : kOptionRows) {
    const std::size_t distance = EditDistance(lower, row.name);
    // The strict comparison keeps the earlier row on a tie. For "wiat", "list" is taken first at
    // distance 2, then "wait" replaces it at distance 1.
    if (distance < best) {
      best = distance;
      nearest = &row;
    }
  }
  return nearest;
}

std::string Shown(OptionId id) { return "--" + std::string(RowOf(id).name); }

// Meant for rows that have a value name; with an empty one the result would end in a bare "=".
std::string WrittenWithValue(OptionId id) {
  return Shown(id) + "=" + std::string(RowOf(id).value);
}

std::string OptionsHelp() {
  constexpr std::size_t kColumn = 25;
  std::string text;
  for (const OptionRow& row : kOptionRows) {
    std::vector<std::string> forms;
    // A letter of 0 means no short form. For 'C' and "DIR" this line of the help reads "-C DIR,
    // -CDIR", and the long form goes on the next.
    if (row.letter != 0) {
      const std::string letter = std::string("-") + row.letter;
      forms.push_back(letter + " " + std::string(row.value) + ", " + letter +
                      std::string(row.value));
    }
    forms.push_back((row.value.empty() ? Shown(row.id)
                     : row.takes == Takes::kMaybe
                         ? Shown(row.id) + "[=" + std::string(row.value) + "]"
                         : WrittenWithValue(row.id)) +
                    std::string(row.forms_after));
    const std::vector<std::string_view> help = Lines(row.help);
    // Forms and help lines run side by side to the end of the longer list; the shorter one leaves
    // its column blank.
    for (std::size_t i = 0; i < std::max(forms.size(), help.size()); ++i) {
      // The form, padded with blanks to the help's column.
      text += "  ";
      // Measured from the current end of `text`, which already holds the earlier rows. A form of
      // 25 characters or more gets no padding, and its help would follow without a gap.
      const std::size_t column = text.size() + kColumn;
      if (i < forms.size()) text += forms[i];
      if (text.size() < column) text.append(column - text.size(), ' ');
      if (i < help.size()) text += help[i];
      text += '\n';
    }
  }
  return text;
}

}  // namespace ramparo
