#include "tool/options.h"

#include <cstdint>
#include <string_view>

namespace ramparo {

namespace {

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// "--" and a letter, or exactly "-C": anything else starts the tail.
bool IsOption(std::string_view argument) {
  return argument == "-C" ||
         (argument.size() > 2 && argument.starts_with("--") &&
          IsLetter(argument[2]));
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

/// A wait of up to a day, in seconds with at most three decimals.
std::optional<std::chrono::milliseconds> ParseSeconds(std::string_view text) {
  constexpr int64_t kLongest = 24 * 60 * 60 * 1000;
  int64_t milliseconds = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    milliseconds = milliseconds * 10 + (text[i] - '0') * 1000;
    if (milliseconds > kLongest) return std::nullopt;
  }
  if (i == 0) return std::nullopt;
  if (i < text.size() && text[i] == '.') {
    int64_t scale = 100;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (scale == 0) return std::nullopt;
      milliseconds += (text[i] - '0') * scale;
      scale /= 10;
    }
  }
  if (i != text.size() || milliseconds > kLongest) return std::nullopt;
  return std::chrono::milliseconds(milliseconds);
}

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

}  // namespace

std::optional<std::string> ParseOptions(
    const std::vector<std::string>& arguments, RunOptions* options) {
  *options = RunOptions();
  if (arguments.size() == 1 && IsHelpForm(arguments[0])) {
    options->help = true;
    return std::nullopt;
  }
  std::size_t i = 0;
  if (!arguments.empty() && IsOption(arguments[0])) {
    while (i < arguments.size()) {
      const std::string_view argument = arguments[i];
      if (argument == "--") {
        ++i;
        break;
      }
      if (!IsOption(argument)) break;
      ++i;
      std::string_view name = argument;
      std::optional<std::string_view> value;
      if (name != "-C") {
        name.remove_prefix(2);
        if (const std::size_t equals = name.find('=');
            equals != std::string_view::npos) {
          value = name.substr(equals + 1);
          name = name.substr(0, equals);
        }
      }
      const bool takes_value =
          name == "-C" || name == "directory" || name == "wait";
      const std::string shown = name == "-C" ? "-C" : "--" + std::string(name);
      if (takes_value && !value) {
        if (i == arguments.size())
          return "option " + Quoted(shown) + " needs a value";
        value = arguments[i++];
      }
      if (name == "-C" || name == "directory") {
        if (value->empty())
          return "option " + Quoted(shown) + " needs a directory";
        options->directory = std::string(*value);
      } else if (name == "wait") {
        const std::optional<std::chrono::milliseconds> wait =
            ParseSeconds(*value);
        if (!wait)
          return "bad value " + Quoted(*value) + " for option " +
                 Quoted(shown) + " (seconds, from 0 to 86400)";
        options->wait = *wait;
      } else {
        bool* flag = nullptr;
        if (name == "help") flag = &options->help;
        if (name == "version") flag = &options->version;
        if (name == "dry-run") flag = &options->dry_run;
        if (name == "survey") flag = &options->survey;
        if (name == "json") flag = &options->json;
        if (flag == nullptr) return "unknown option " + Quoted(argument);
        if (value) return "option " + Quoted(shown) + " takes no value";
        *flag = true;
      }
    }
  }
  options->tail.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                       arguments.end());
  return std::nullopt;
}

}  // namespace ramparo
