#include "tool/options.h"

#include <cstdint>
#include <string_view>

#include "tool/printable_name.h"

namespace ramparo {

namespace {

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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

/// The names of the long options, as "--" and one of them gives them.
constexpr std::string_view kLongNames[] = {
    "dry-run", "json", "survey", "undo", "help", "version",
    "journal", "wait", "directory", "exclude", "sector", "fighters"};

/// One dash and a long option's name, in any letter case, with or without
/// "=value": a slip for "--", which would otherwise read as the limit (the
/// tail of "-dry-run" is the limit "RY-R"). The long option it stands for.
std::optional<std::string_view> SingleDashLongName(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-')
    return std::nullopt;
  std::string_view name = argument.substr(1);
  name = name.substr(0, name.find('='));
  for (const std::string_view known : kLongNames) {
    if (known.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < known.size(); ++i) {
      char c = name[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = same && c == known[i];
    }
    if (same) return known;
  }
  return std::nullopt;
}

/// The help forms of DOS and Windows, in any letter case.
bool IsHelpForm(std::string_view argument) {
  std::string lower(argument);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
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

/// The value of --exclude, --sector or --fighters; the mistake, if any.
std::optional<std::string> ReadChoice(std::string_view name,
                                      const std::string& shown,
                                      std::string_view value,
                                      RunOptions* options) {
  const std::string bad =
      "bad value " + QuotedArgument(value) + " for option " +
      QuotedArgument(shown);
  if (name == "exclude") {
    SectorSet excluded;
    if (std::optional<std::string> wrong = ParseSectorList(value, &excluded))
      return bad + ": " + *wrong +
             " (sector numbers and ranges from 1 to 1000, such as "
             "1-10,42,990-1000)";
    options->exclude = excluded;
    return std::nullopt;
  }
  if (name == "sector") {
    options->sector = ParseWholeNumber(value, 1, kSectorCount);
    if (!options->sector) return bad + " (a sector number from 1 to 1000)";
    return std::nullopt;
  }
  const std::optional<int> fighters = ParseWholeNumber(value, -32768, 32767);
  if (!fighters) return bad + " (a whole number from -32768 to 32767)";
  options->fighters = static_cast<int16_t>(*fighters);
  return std::nullopt;
}

/// Options that cannot stand together, and a --sector that --exclude
/// keeps out; the mistake, if any.
std::optional<std::string> CheckChoices(const RunOptions& options) {
  const auto together = [](std::string_view first, std::string_view second) {
    return "options '" + std::string(first) + "' and '" +
           std::string(second) + "' do not go together";
  };
  if (options.undo) {
    // An undo knows its change from the journal alone.
    if (options.exclude) return together("--undo", "--exclude");
    if (options.sector) return together("--undo", "--sector");
    if (options.fighters) return together("--undo", "--fighters");
  }
  if (options.survey) {
    if (options.sector) return together("--survey", "--sector");
    if (options.fighters) return together("--survey", "--fighters");
    return std::nullopt;
  }
  if (options.fighters && !options.tail.empty())
    return std::string("give a limit or --fighters, not both");
  if (options.exclude && options.sector &&
      options.exclude->Contains(*options.sector))
    return "option '--sector' names sector " + std::to_string(*options.sector) +
           ", which '--exclude' keeps out";
  if (options.exclude && options.exclude->Count() == kSectorCount)
    return std::string(
        "option '--exclude' keeps out every sector, so no run could place "
        "fighters");
  return std::nullopt;
}

/// The options whose value may be a limit the user meant apart: a folder,
/// a file or a wait.
bool TakesAPlaceOrAWait(std::string_view name) {
  return name == "directory" || name == "wait" || name == "journal";
}

/// The options that choose where and how many.
bool IsAChoice(std::string_view name) {
  return name == "exclude" || name == "sector" || name == "fighters";
}

/// Reads one option at `arguments[*next - 1]`, taking its value from the
/// next argument when it needs one; the mistake, if any.
std::optional<std::string> ReadOption(const std::vector<std::string>& arguments,
                                      std::size_t* next, RunOptions* options) {
  const std::string_view argument = arguments[*next - 1];
  std::string_view name;
  std::optional<std::string_view> value;
  std::string shown;
  if (argument.starts_with("-C")) {
    name = "directory";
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

  if (TakesAPlaceOrAWait(name) || IsAChoice(name)) {
    if (!value) {
      // An option in the value's place is a value left out, not a folder
      // or a wait called "--json".
      if (*next == arguments.size() || arguments[*next].starts_with("--"))
        return "option " + QuotedArgument(shown) + " needs a value";
      value = arguments[(*next)++];
      // What may have been the limit: a sector list or a count is none.
      if (TakesAPlaceOrAWait(name)) {
        options->took_next = shown;
        options->taken = std::string(*value);
      }
    }
    if (name == "directory") {
      if (value->empty())
        return "option " + QuotedArgument(shown) + " needs a directory";
      options->directory = std::string(*value);
      return std::nullopt;
    }
    if (name == "journal") {
      if (value->empty())
        return "option " + QuotedArgument(shown) + " needs a file";
      options->journal = std::string(*value);
      return std::nullopt;
    }
    if (IsAChoice(name)) return ReadChoice(name, shown, *value, options);
    const std::optional<std::chrono::milliseconds> wait = ParseSeconds(*value);
    if (!wait)
      return "bad value " + QuotedArgument(*value) + " for option " +
             QuotedArgument(shown) +
             " (seconds, from 0 to 86400, with up to three decimals)";
    options->wait = *wait;
    return std::nullopt;
  }

  bool* flag = nullptr;
  if (name == "help") flag = &options->help;
  if (name == "version") flag = &options->version;
  if (name == "dry-run") flag = &options->dry_run;
  if (name == "survey") flag = &options->survey;
  if (name == "json") flag = &options->json;
  if (name == "undo") flag = &options->undo;
  if (flag == nullptr) return "unknown option " + QuotedArgument(argument);
  if (value) return "option " + QuotedArgument(shown) + " takes no value";
  *flag = true;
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
  std::size_t i = 0;
  while (i < arguments.size()) {
    const std::string_view argument = arguments[i++];
    if (argument == "--") {
      options->tail.insert(options->tail.end(),
                           arguments.begin() + static_cast<std::ptrdiff_t>(i),
                           arguments.end());
      break;
    }
    if (const std::optional<std::string_view> meant =
            SingleDashLongName(argument)) {
      if (!first_mistake) {
        const std::size_t equals = argument.find('=');
        first_mistake =
            "unknown option " + QuotedArgument(argument) + " (did you mean " +
            QuotedArgument("--" + std::string(*meant) +
                   std::string(equals == std::string_view::npos
                                   ? std::string_view()
                                   : argument.substr(equals))) +
            "?)";
      }
      continue;
    }
    if (!IsLongOption(argument) && argument != "-C" &&
        !IsJoinedDirectory(argument)) {
      options->tail.emplace_back(argument);
      continue;
    }
    std::optional<std::string> mistake = ReadOption(arguments, &i, options);
    if (mistake && !first_mistake) first_mistake = std::move(mistake);
  }
  if (first_mistake || options->help || options->version)
    return first_mistake;
  if (std::optional<std::string> mistake = CheckChoices(*options))
    return mistake;
  if (!options->undo) return std::nullopt;
  // An undo knows its change from the journal alone.
  if (options->journal.empty())
    return std::string("option '--undo' needs --journal=FILE");
  if (options->survey)
    return std::string("options '--undo' and '--survey' do not go together");
  if (!options->tail.empty())
    return "option '--undo' takes no limit, but was given " +
           QuotedArgument(options->tail.front());
  return std::nullopt;
}

}  // namespace ramparo
