// The journal's lines and the records they name, as the end-to-end tests
// write and read them by hand.
#ifndef RAMPARO_TESTS_E2E_JOURNAL_LINES_H_
#define RAMPARO_TESTS_E2E_JOURNAL_LINES_H_

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/json_value.h"
#include "tool/record/sector_record.h"
#include "universe.h"

namespace ramparo::e2e {

/// The lines of `text`, each without its line end.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Fields {
  int fighters;
  int owner;
  int mode;
};

inline std::string FieldsText(const Fields& f) {
  return "{\"fighters\":" + std::to_string(f.fighters) +
         ",\"owner\":" + std::to_string(f.owner) +
         ",\"mode\":" + std::to_string(f.mode) + "}";
}

/// A run's line as the tool writes it, for the record `sector` of `file`.
inline std::string ChangeLine(int line, const std::string& file, int sector,
                              int port, const Fields& before,
                              const Fields& after) {
  return "{\"time\":\"2026-12-22T00:00:00.00Z\",\"file\":\"" + file +
         "\",\"line\":" + std::to_string(line) +
         ",\"result\":\"done\",\"sector\":" + std::to_string(sector) +
         ",\"port\":" + std::to_string(port) +
         ",\"fighters\":" + std::to_string(after.fighters) +
         ",\"owner\":" + std::to_string(after.owner) +
         ",\"before\":" + FieldsText(before) +
         ",\"after\":" + FieldsText(after) + "}\n";
}

inline void SetFields(universe::Bytes& data, int sector, const Fields& f) {
  universe::SetField(data, sector, kFighterCountOffset,
                     static_cast<int16_t>(f.fighters));
  universe::SetField(data, sector, kFighterOwnerOffset,
                     static_cast<int16_t>(f.owner));
  universe::SetField(data, sector, kFighterModeOffset,
                     static_cast<int16_t>(f.mode));
}

inline Fields FieldsOf(const universe::Bytes& data, int sector) {
  return {universe::GetField(data, sector, kFighterCountOffset),
          universe::GetField(data, sector, kFighterOwnerOffset),
          universe::GetField(data, sector, kFighterModeOffset)};
}

/// The three fields as a journal line or the JSON gives them.
inline Fields FieldsOf(const JsonValue& fields) {
  return {static_cast<int>(fields["fighters"].number),
          static_cast<int>(fields["owner"].number),
          static_cast<int>(fields["mode"].number)};
}

inline bool operator==(const Fields& a, const Fields& b) {
  return a.fighters == b.fighters && a.owner == b.owner && a.mode == b.mode;
}
inline void PrintTo(const Fields& f, std::ostream* out) {
  *out << FieldsText(f);
}

}  // namespace ramparo::e2e

#endif  // RAMPARO_TESTS_E2E_JOURNAL_LINES_H_
