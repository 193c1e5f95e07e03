// Letter case of A to Z alone: names the tool compares as a user types
// them (options, file names, help forms), whatever the locale.
#ifndef RAMPARO_RUNTIME_ASCII_CASE_H_
#define RAMPARO_RUNTIME_ASCII_CASE_H_

#include <string>
#include <string_view>

namespace ramparo {

/// `text` with A to Z made a to z; every other byte as it is.
inline std::string AsciiLowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

/// Whether `a` and `b` are the same but for the letter case of A to Z.
inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AsciiLowered(a) == AsciiLowered(b);
}

}  // namespace ramparo

#endif  // RAMPARO_RUNTIME_ASCII_CASE_H_
