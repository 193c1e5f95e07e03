#include "tool/command_line.h"

#include <array>

namespace ramparo {

std::string ReadCommandText(const std::vector<std::string>& arguments) {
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

}  // namespace ramparo
