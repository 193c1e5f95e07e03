#include "tool/cli/command_line.h"

#include <algorithm>
#include <array>

#include "runtime/number_reader.h"
#include "runtime/run_time_error.h"
#include "tool/report/json_text.h"
#include "tool/report/printable_name.h"

namespace ramparo {

namespace {

/// The tail as the command text holds it, but in the letter case typed.
std::string TypedText(const std::vector<std::string>& arguments) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  std::size_t start = tail.find_first_not_of(' ');
  std::string text =
      start == std::string::npos ? std::string() : tail.substr(start);
  // The text ends at the first CR or NUL; a plain scan, as a set of two
  // characters would be looked up once per character.
  std::size_t end = 0;
  while (end < text.size() && text[end] != '\r' && text[end] != '\0') ++end;
  text.resize(end);
  return text;
}

/// `text` without its blanks at either end.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

/// The blank-separated words of `text`.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != std::string_view::npos) {
    const std::size_t end = text.find(' ', at);
    words.push_back(text.substr(at, end - at));
    if (end == std::string_view::npos) break;
    at = end;
  }
  return words;
}

/// "/F" or "-F" in any letter case.
bool IsPrefix(std::string_view two) {
  return two.size() == 2 && (two[0] == '/' || two[0] == '-') &&
         (two[1] == 'F' || two[1] == 'f');
}

/// "-c" alone or joined to a folder: the option -C in the wrong case.
bool IsLowerCaseDashC(std::string_view word) {
  if (!word.starts_with("-c")) return false;
  if (word.size() == 2) return true;
  const char c = word[2];
  return !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '&' ||
           (c == '.' && word.size() > 3 && word[3] >= '0' && word[3] <= '9'));
}

/// "it is 0", or the limit itself where reading it fails (the run then
/// fails and says why).
std::string ReadAs(const std::string& limit) {
  try {
    return "it is " + DecimalText(ReadNumberText(limit).value);
  } catch (const RunTimeError&) {
    return "it is " + QuotedArgument(limit);
  }
}

/// "the limit '250' does not begin with /F; ...", or "".
std::string NoPrefixNote(std::string_view word, const std::string& limit) {
  if (IsPrefix(word.substr(0, 2))) return "";
  std::string note = "the limit " + QuotedArgument(word) +
                     " does not begin with /F; read from its third "
                     "character, " + ReadAs(limit);
  // The number the person likely meant starts at the first digit, with
  // the sign before it when the limit holds that sign.
  std::size_t digit = word.find_first_of("0123456789&.");
  if (digit != std::string_view::npos && digit >= 3 &&
      (word[digit - 1] == '-' || word[digit - 1] == '+'))
    --digit;
  if (digit != std::string_view::npos)
    note += " (did you mean " +
            PrintableName("/F" + std::string(word.substr(digit))) + "?)";
  return note;
}

}  // namespace

std::string ReadCommandText(const std::vector<std::string>& arguments) {
  std::string text = TypedText(arguments);
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string ExtractLimitText(std::string_view command_text) {
  std::array<char, 4> slots{};
  std::array<bool, 4> filled{};
  const std::size_t n = command_text.size();
  std::size_t slot = 1;
  for (std::size_t p = 3; p <= n; ++p) {
    const char c = command_text[p - 1];
    if (slot <= 4) {
      slots[slot - 1] = c;
      filled[slot - 1] = true;
    }
    if (c == ' ') break;
    ++slot;
  }
  std::string limit;
  for (std::size_t i = 0; i < 4; ++i)
    if (filled[i]) limit += slots[i];
  while (!limit.empty() && limit.back() == ' ') limit.pop_back();
  return limit;
}

std::vector<std::string> LimitNotes(const std::vector<std::string>& arguments) {
  const std::string typed = TypedText(arguments);
  const std::string limit = ExtractLimitText(ReadCommandText(arguments));
  std::vector<std::string> notes;
  if (limit.empty()) return notes;
  const std::vector<std::string_view> words = Words(typed);
  if (std::string note = NoPrefixNote(words.front(), limit); !note.empty())
    notes.push_back(std::move(note));
  // The limit's characters end at the blank after them, or after four.
  std::size_t end = typed.find(' ', 2);
  if (end == std::string::npos || end > 6)
    end = std::min<std::size_t>(6, typed.size());
  if (const std::string_view rest =
          Trimmed(std::string_view(typed).substr(end));
      !rest.empty())
    notes.push_back("ignored after the limit: " + QuotedArgument(rest));
  for (const std::string_view word : words)
    if (IsLowerCaseDashC(word))
      notes.push_back(QuotedArgument(word) +
                      " is not an option: did you mean -C?");
  return notes;
}

std::optional<std::string> PrefixWithoutNumber(
    const std::vector<std::string>& arguments) {
  const std::string typed = TypedText(arguments);
  const std::vector<std::string_view> words = Words(typed);
  if (words.size() < 2 || !IsPrefix(words[0])) return std::nullopt;
  return "the limit " + QuotedArgument(words[0]) +
         " has no number; write it without a blank: " +
         PrintableName(std::string(words[0]) + std::string(words[1]));
}

}  // namespace ramparo
