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
  std::size_t end = text.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string::npos) text.resize(end);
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

void ShowStartupScreen(Console& console) {
  console.ClearScreen();
  console.SetColour(12);
  console.PrintText("Ramparo v1.00 - A TW2002 Port Fighters Generator.", true);
  console.PrintText("Help and updates: see the README ", false);
  console.SetColour(8);
  console.PrintText("|", false);
  console.SetColour(13);
  console.PrintText(" Free software for TW2002 sysops", true);
  console.SetColour(12);
  console.PrintText(
      "If you find this program useful, please make a donation to the author.",
      true);
  console.PrintText("", true);
}

std::string UsageText() {
  return "Usage: ramparo /F<limit>\n"
         "\n"
         "Gives one random sector of twdata.dat in the current directory that\n"
         "has a port and no fighters a random number of port toll fighters\n"
         "below <limit> (up to four characters after the two-character\n"
         "prefix, e.g. /F250), and reports the sector, the count and the port.\n"
         "\n"
         "  --help     show this text and exit\n"
         "  --version  show the version and exit\n"
         "\n"
         "Exit status: 0 fighters placed, 1 no sector qualifies, 2 no limit on\n"
         "the command line, otherwise the error number of the report.\n"
         "See ramparo(1) and the README for more.\n";
}

std::string VersionText() {
  /// RAMPARO_VERSION: the project() line's version, set by CMakeLists.txt.
  return "ramparo " RAMPARO_VERSION "\n";
}

}  // namespace ramparo
