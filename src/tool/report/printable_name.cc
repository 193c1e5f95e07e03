#include "tool/report/printable_name.h"

#include "runtime/utf8.h"

namespace ramparo {

namespace {

/// The bytes that $'…' names after a backslash, and their names.
constexpr std::string_view kNamedBytes = "\a\b\t\n\v\f\r\\'";
constexpr std::string_view kNames = "abtnvfr\\'";

/// Whether `name` prints as it is.
bool IsPrintable(std::string_view name) {
  std::size_t at = 0;
  while (at < name.size()) {
    const auto c = static_cast<unsigned char>(name[at]);
    if (c >= 0x20 && c < 0x7F) {
      ++at;
      continue;
    }
    char32_t code_point = 0;
    const std::size_t length =
        Utf8CharacterLength(name.substr(at), &code_point);
    if (length == 0 || IsControlCodePoint(code_point)) return false;
    at += length;
  }
  return true;
}

void AppendOctal(unsigned char c, std::string* out) {
  *out += '\\';
  *out += static_cast<char>('0' + (c >> 6));
  *out += static_cast<char>('0' + ((c >> 3) & 7));
  *out += static_cast<char>('0' + (c & 7));
}

std::string ShellQuoted(std::string_view name) {
  std::string out = "$'";
  std::size_t at = 0;
  while (at < name.size()) {
    const auto c = static_cast<unsigned char>(name[at]);
    char32_t code_point = 0;
    const std::size_t length =
        c < 0x80 ? 1 : Utf8CharacterLength(name.substr(at), &code_point);
    if (length > 1 && !IsControlCodePoint(code_point)) {
      out.append(name.substr(at, length));
      at += length;
      continue;
    }
    // A byte alone: ASCII, or a byte that is no character of its own (each
    // of a C1 control's two bytes comes here).
    if (const std::size_t named = kNamedBytes.find(name[at]);
        named != std::string_view::npos) {
      out += '\\';
      out += kNames[named];
    } else if (c >= 0x20 && c < 0x7F) {
      out += name[at];
    } else {
      AppendOctal(c, &out);
    }
    ++at;
  }
  out += '\'';
  return out;
}

}  // namespace

std::string PrintableName(std::string_view name) {
  if (IsPrintable(name)) return std::string(name);
  return ShellQuoted(name);
}

std::string QuotedArgument(std::string_view text) {
  if (!IsPrintable(text)) return ShellQuoted(text);
  // Built in place: GCC's -O3 takes "'" + text + "'" for an overlapping
  // copy.
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

}  // namespace ramparo
