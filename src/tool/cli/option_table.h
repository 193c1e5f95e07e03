// The options, one row each: the one place that names them. The parser,
// the single-dash check, the near-miss hints, the messages that name an
// option and --help all read this table.
#ifndef RAMPARO_TOOL_CLI_OPTION_TABLE_H_
#define RAMPARO_TOOL_CLI_OPTION_TABLE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ramparo {

enum class OptionId : uint8_t {
  kDirectory,
  kDryRun,
  kSurvey,
  kList,
  kExclude,
  kSector,
  kFighters,
  kClock,
  kJson,
  kWait,
  kJournal,
  kUndo,
  kHistory,
  kHelp,
  kVersion,
};

constexpr std::size_t kOptionCount =
    static_cast<std::size_t>(OptionId::kVersion) + 1;

/// Whether an option takes a value, and what a value taken from the next
/// argument may have been.
enum class Takes : uint8_t {
  /// A flag: "--json".
  kNothing,
  /// Where and how many: a list or a count, never a limit meant apart.
  kChoice,
  /// A folder, a file or a wait: it may be the limit the user meant apart.
  kPlace,
  /// A flag that may be given a value joined by "=": "--undo", "--undo=3".
  kMaybe,
};

struct OptionRow {
  OptionId id;
  /// The long name, as "--" and it gives it.
  std::string_view name;
  Takes takes;
  /// What --help calls its value ("DIR"), "" for a flag.
  std::string_view value;
  /// The help column of --help, its lines joined by line ends.
  std::string_view help;
  /// The letter of its short form ("-C DIR", "-CDIR"), or 0 for none.
  char letter;
  /// Other forms, which --help shows after the long one: ", /?".
  std::string_view forms_after;
  /// The options it does not go with, checked in this order.
  std::span<const OptionId> not_with;
};

/// Every option, in the order --help lists them.
std::span<const OptionRow> OptionRows();

/// The row of `id`.
const OptionRow& RowOf(OptionId id);

/// The row whose name is `name` exactly, or nothing.
const OptionRow* FindOption(std::string_view name);

/// "--name", as messages name an option.
std::string Shown(OptionId id);

/// "--name=VALUE", as messages show how it is written.
std::string WrittenWithValue(OptionId id);

/// The options' lines of --help.
std::string OptionsHelp();

/// The known option that `name` (without its dashes) most likely meant:
/// the nearest within two edits, letter case aside ("Dry-Run", "dryrun",
/// "dry-rn"); or nothing.
const OptionRow* NearestOption(std::string_view name);

/// The row whose name `name` is in any letter case, or nothing: a long
/// option written with one dash.
const OptionRow* FindIgnoringCase(std::string_view name);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_CLI_OPTION_TABLE_H_
