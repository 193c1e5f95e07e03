#include "tool/cli/options.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/file_system.h"
#include "runtime/ascii_case.h"
#include "runtime/whole_number.h"
#include "tool/cli/option_table.h"
#include "tool/journal/history.h"
#include "tool/report/printable_name.h"

namespace ramparo {

namespace {

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// The most steps --undo=N takes.
constexpr int kMostUndoSteps = 1000000;

/// Whether a number may start here, as the limit reader sees one: so that
/// "-C250", "-C-9", "-C.5" and "-C&HFF" are classic limits.
bool BeginsANumber(std::string_view text) {
  if (text.empty()) return false;
  const char c = text[0];
  if (IsDigit(c) || c == '+' || c == '-' || c == '&') return true;
  return c == '.' && text.size() > 1 && IsDigit(text[1]);
}

/// "--" and a letter.
bool IsLongOption(std::string_view argument) {
  return argument.size() > 2 && argument.starts_with("--") &&
         IsLetter(argument[2]);
}

/// "-C" joined to a folder: "-C/srv/tw", "-Cgames".
bool IsJoinedDirectory(std::string_view argument) {
  return argument.size() > 2 && argument.starts_with("-C") &&
         !BeginsANumber(argument.substr(2));
}

/// "=value" at the end of `argument`, or "".
std::string_view ValuePart(std::string_view argument) {
  const std::size_t equals = argument.find('=');
  return equals == std::string_view::npos ? std::string_view()
                                          : argument.substr(equals);
}

/// "unknown option '-dry-run' (did you mean '--dry-run'?)", the hint left
/// out when there is no row to offer.
std::string Unknown(std::string_view argument, const OptionRow* meant) {
  std::string text = "unknown option " + QuotedArgument(argument);
  if (meant != nullptr)
    text += " (did you mean " +
            QuotedArgument(Shown(meant->id) + std::string(ValuePart(argument))) +
            "?)";
  return text;
}

/// One dash and a long option's name, in any letter case, with or without
/// "=value": a slip for "--", which would otherwise read as the limit (the
/// tail of "-dry-run" is the limit "RY-R"). The long option it stands for.
const OptionRow* SingleDashLongName(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-')
    return nullptr;
  std::string_view name = argument.substr(1);
  return FindIgnoringCase(name.substr(0, name.find('=')));
}

/// The help forms /?, -?, /h, -h, /help and -help, in any letter case.
bool IsHelpForm(std::string_view argument) {
  const std::string lower = AsciiLowered(argument);
  for (std::string_view form : {"/?", "-?", "/h", "-h", "/help", "-help"})
    if (lower == form) return true;
  return false;
}

/// A wait of up to a day, in seconds with at most three decimals: "5",
/// "5.", ".5" and "0.5" all do.
std::optional<std::chrono::milliseconds> ParseSeconds(std::string_view text) {
  constexpr int64_t kLongest = 24 * 60 * 60 * 1000;
  int64_t milliseconds = 0;
  std::size_t digits = 0;
  std::size_t i = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i, ++digits) {
    milliseconds = milliseconds * 10 + (text[i] - '0') * 1000;
    if (milliseconds > kLongest) return std::nullopt;
  }
  if (i < text.size() && text[i] == '.') {
    int64_t scale = 100;
    for (++i; i < text.size() && IsDigit(text[i]); ++i, ++digits) {
      if (scale == 0) return std::nullopt;
      milliseconds += (text[i] - '0') * scale;
      scale /= 10;
    }
  }
  if (digits == 0 || i != text.size() || milliseconds > kLongest)
    return std::nullopt;
  return std::chrono::milliseconds(milliseconds);
}

/// What the scan of the arguments knows as it goes.
struct Scan {
  const std::vector<std::string>& arguments;
  /// The argument after the one being read.
  std::size_t next = 0;
  RunOptions* options;
  /// The value each option was first given, as given, once it was.
  std::array<std::optional<std::string>, kOptionCount> given{};
};

/// The option being read: its row, how the command line wrote it, and its
/// value.
struct OptionRead {
  const OptionRow& row;
  std::string shown;
  std::string_view value;
};

/// "bad value 'x' for option '--wait' (...)".
std::string BadValue(const OptionRead& read, std::string_view why) {
  return "bad value " + QuotedArgument(read.value) + " for option " +
         QuotedArgument(read.shown) + std::string(why);
}

/// A value given again: the same one is taken, another one refused.
std::optional<std::string> GivenAgain(const OptionRead& read, bool same,
                                      const Scan& scan) {
  if (same) return std::nullopt;
  const std::optional<std::string>& first =
      scan.given[static_cast<std::size_t>(read.row.id)];
  return Shown(read.row.id) + " is given twice, as " + PrintableName(*first) +
         " and " + PrintableName(read.value);
}

/// "--undo" and "--undo=N" on one command line.
std::string PlainAndCounted(OptionId id) {
  return Shown(id) + " is given both alone and as " + Shown(id) + "=N";
}

/// Takes the value of one option; the mistake, if any.
std::optional<std::string> TakeValue(const OptionRead& read, Scan& scan) {
  RunOptions& options = *scan.options;
  const bool again =
      scan.given[static_cast<std::size_t>(read.row.id)].has_value();
  switch (read.row.id) {
    case OptionId::kDirectory:
      if (read.value.empty())
        return "option " + QuotedArgument(read.shown) + " needs a directory";
      options.directory =
          PathFrom(options.directory, std::string(read.value));
      return std::nullopt;
    case OptionId::kJournal:
      if (read.value.empty())
        return "option " + QuotedArgument(read.shown) + " needs a file";
      if (again) return GivenAgain(read, options.journal == read.value, scan);
      options.journal = std::string(read.value);
      return std::nullopt;
    case OptionId::kWait: {
      const std::optional<std::chrono::milliseconds> wait =
          ParseSeconds(read.value);
      if (!wait)
        return BadValue(
            read, " (seconds, from 0 to 86400, with up to three decimals)");
      if (again) return GivenAgain(read, options.wait == *wait, scan);
      options.wait = *wait;
      return std::nullopt;
    }
    case OptionId::kExclude: {
      SectorSet excluded;
      if (std::optional<std::string> wrong =
              ParseSectorList(read.value, &excluded))
        return BadValue(read, ": " + *wrong +
                                  " (sector numbers and ranges from 1 to "
                                  "1000, such as 1-10,42,990-1000)");
      if (!options.exclude) options.exclude.emplace();
      options.exclude->AddAll(excluded);
      return std::nullopt;
    }
    case OptionId::kSector: {
      const std::optional<int> sector =
          ParseWholeNumber(read.value, 1, kSectorCount);
      if (!sector) return BadValue(read, " (a sector number from 1 to 1000)");
      if (again) return GivenAgain(read, options.sector == sector, scan);
      options.sector = sector;
      return std::nullopt;
    }
    case OptionId::kFighters: {
      const std::optional<int> fighters =
          ParseWholeNumber(read.value, -32768, 32767);
      if (!fighters)
        return BadValue(read, " (a whole number from -32768 to 32767)");
      if (again) return GivenAgain(read, options.fighters == *fighters, scan);
      options.fighters = static_cast<int16_t>(*fighters);
      return std::nullopt;
    }
    case OptionId::kHistory: {
      const std::optional<int> count =
          ParseWholeNumber(read.value, 1, kMostHistory);
      if (!count)
        return BadValue(read, " (a count of changes from 1 to " +
                                  std::to_string(kMostHistory) + ")");
      if (again) return GivenAgain(read, options.history == count, scan);
      if (options.history) return PlainAndCounted(OptionId::kHistory);
      options.history = count;
      return std::nullopt;
    }
    case OptionId::kUndo: {
      std::optional<int> steps;
      if (read.value == "all")
        steps = 0;
      else
        steps = ParseWholeNumber(read.value, 1, kMostUndoSteps);
      if (!steps)
        return BadValue(read, " (a count of changes from 1 to " +
                                  std::to_string(kMostUndoSteps) +
                                  ", or all)");
      if (again) return GivenAgain(read, options.undo_steps == steps, scan);
      if (options.undo) return PlainAndCounted(OptionId::kUndo);
      options.undo = true;
      options.undo_steps = steps;
      return std::nullopt;
    }
    case OptionId::kClock: {
      const std::optional<DrawTimes> clock = ParseClockValue(read.value);
      if (!clock)
        return BadValue(read,
                        " (a time of day as HH:MM:SS.cc, from 00:00:00.00 to "
                        "23:59:59.99, or two joined by a comma)");
      if (again)
        return GivenAgain(read, ClockValue(*options.clock) == ClockValue(*clock),
                          scan);
      options.clock = clock;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

/// Sets the flag of `id`; given twice, it is the same.
void SetFlag(OptionId id, RunOptions& options) {
  switch (id) {
    case OptionId::kDryRun: options.dry_run = true; break;
    case OptionId::kSurvey: options.survey = true; break;
    case OptionId::kList: options.list = true; break;
    case OptionId::kJson: options.json = true; break;
    case OptionId::kUndo: options.undo = true; break;
    case OptionId::kHistory:
      if (!options.history) options.history = 0;
      break;
    case OptionId::kHelp: options.help = true; break;
    case OptionId::kVersion: options.version = true; break;
    default: break;
  }
}

/// Reads one option at `arguments[next - 1]`, taking its value from the
/// next argument when it needs one; the mistake, if any.
std::optional<std::string> ReadOption(Scan& scan) {
  const std::string_view argument = scan.arguments[scan.next - 1];
  std::string_view name;
  std::optional<std::string_view> value;
  std::string shown;
  if (argument.starts_with("-C")) {
    name = RowOf(OptionId::kDirectory).name;
    shown = "-C";
    if (argument.size() > 2) value = argument.substr(2);
  } else {
    name = argument.substr(2);
    if (const std::size_t equals = name.find('=');
        equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    shown = "--" + std::string(name);
  }
  const OptionRow* row = FindOption(name);
  if (row == nullptr) return Unknown(argument, NearestOption(name));
  if (row->takes == Takes::kMaybe && !value) {
    // A plain --undo after --undo=N asks for another count.
    if (scan.given[static_cast<std::size_t>(row->id)])
      return PlainAndCounted(row->id);
    SetFlag(row->id, *scan.options);
    return std::nullopt;
  }
  if (row->takes == Takes::kNothing) {
    if (value) return "option " + QuotedArgument(shown) + " takes no value";
    SetFlag(row->id, *scan.options);
    return std::nullopt;
  }
  if (!value) {
    // An option in the value's place is a value left out, not a folder or
    // a wait called "--json".
    if (scan.next == scan.arguments.size() ||
        scan.arguments[scan.next].starts_with("--"))
      return "option " + QuotedArgument(shown) + " needs a value";
    value = scan.arguments[scan.next++];
    // What may have been the limit: a sector list or a count is none.
    if (row->takes == Takes::kPlace) {
      scan.options->took_next = shown;
      scan.options->taken = std::string(*value);
      scan.options->joined_form =
          shown == "-C" ? shown + std::string(row->value)
                        : WrittenWithValue(row->id);
    }
  }
  const OptionRead read{*row, shown, *value};
  std::optional<std::string> mistake = TakeValue(read, scan);
  std::optional<std::string>& given =
      scan.given[static_cast<std::size_t>(row->id)];
  if (!mistake && !given) given = std::string(*value);
  return mistake;
}

/// "options '--undo' and '--sector' do not go together".
std::string NotTogether(OptionId first, OptionId second) {
  return "options '" + Shown(first) + "' and '" + Shown(second) +
         "' do not go together";
}

/// Whether `id` is on the command line.
bool IsGiven(OptionId id, const RunOptions& options) {
  switch (id) {
    case OptionId::kDryRun: return options.dry_run;
    case OptionId::kSurvey: return options.survey;
    case OptionId::kList: return options.list;
    case OptionId::kClock: return options.clock.has_value();
    case OptionId::kExclude: return options.exclude.has_value();
    case OptionId::kSector: return options.sector.has_value();
    case OptionId::kFighters: return options.fighters.has_value();
    case OptionId::kJson: return options.json;
    case OptionId::kUndo: return options.undo;
    case OptionId::kHistory: return options.history.has_value();
    default: return false;
  }
}

/// Options that cannot stand together, as the table says, and what a run
/// or an undo needs besides; the mistake, if any.
std::optional<std::string> CheckChoices(const RunOptions& options) {
  for (const OptionRow& row : OptionRows()) {
    if (!IsGiven(row.id, options)) continue;
    for (const OptionId other : row.not_with)
      if (IsGiven(other, options)) return NotTogether(row.id, other);
  }
  if (options.list && !options.survey)
    return "option '" + Shown(OptionId::kList) + "' goes only with '" +
           Shown(OptionId::kSurvey) + "'";
  if (options.survey) return std::nullopt;
  if (options.clock && options.tail.empty())
    return "option '" + Shown(OptionId::kClock) +
           "' seeds the draws of a limit: give one, such as /F250";
  if (options.history) {
    if (options.journal.empty())
      return "option '" + Shown(OptionId::kHistory) + "' needs " +
             WrittenWithValue(OptionId::kJournal);
    if (!options.tail.empty())
      return "option '" + Shown(OptionId::kHistory) +
             "' takes no limit, but was given " +
             QuotedArgument(options.tail.front());
    return std::nullopt;
  }
  if (options.fighters && !options.tail.empty())
    return "give a limit or " + Shown(OptionId::kFighters) + ", not both";
  if (options.exclude && options.sector &&
      options.exclude->Contains(*options.sector))
    return "option '" + Shown(OptionId::kSector) + "' names sector " +
           std::to_string(*options.sector) + ", which '" +
           Shown(OptionId::kExclude) + "' keeps out";
  if (options.exclude && options.exclude->Count() == kSectorCount)
    return "option '" + Shown(OptionId::kExclude) +
           "' keeps out every sector, so no run could place fighters";
  if (!options.undo) return std::nullopt;
  if (options.journal.empty())
    return "option '" + Shown(OptionId::kUndo) + "' needs " +
           WrittenWithValue(OptionId::kJournal);
  if (!options.tail.empty())
    return "option '" + Shown(OptionId::kUndo) + "' takes no limit, but was "
           "given " + QuotedArgument(options.tail.front());
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ParseOptions(
    const std::vector<std::string>& arguments, RunOptions* options) {
  *options = RunOptions();
  if (arguments.size() == 1 && IsHelpForm(arguments[0])) {
    options->help = true;
    return std::nullopt;
  }
  // The same rule in every place, before the limit or after it; the first
  // mistake is the one told, but the scan goes on so that a --json further
  // on still shapes the report.
  std::optional<std::string> first_mistake;
  Scan scan{arguments, 0, options};
  while (scan.next < arguments.size()) {
    const std::string_view argument = arguments[scan.next++];
    if (argument == "--") {
      options->tail.insert(
          options->tail.end(),
          arguments.begin() + static_cast<std::ptrdiff_t>(scan.next),
          arguments.end());
      break;
    }
    if (const OptionRow* meant = SingleDashLongName(argument)) {
      if (!first_mistake) first_mistake = Unknown(argument, meant);
      continue;
    }
    if (!IsLongOption(argument) && argument != "-C" &&
        !IsJoinedDirectory(argument)) {
      options->tail.emplace_back(argument);
      continue;
    }
    std::optional<std::string> mistake = ReadOption(scan);
    if (mistake && !first_mistake) first_mistake = std::move(mistake);
  }
  if (first_mistake || options->help || options->version)
    return first_mistake;
  return CheckChoices(*options);
}

}  // namespace ramparo
