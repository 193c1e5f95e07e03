// The tool's own texts and small readers shared by the end-to-end tests.
#ifndef RAMPARO_TESTS_E2E_EXPECTED_OUTPUT_H_
#define RAMPARO_TESTS_E2E_EXPECTED_OUTPUT_H_

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tool/sector_record.h"

namespace ramparo::e2e {

inline constexpr char kTitle[] =
    "Ramparo v1.00 - A TW2002 Port Fighters Generator.";
inline constexpr char kDonation[] =
    "If you find this program useful, please make a donation to the author.";
inline constexpr char kOpening[] = "Opening Twdata.Dat for input/output...";

/// A whole file as bytes.
inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The second line of redirected output: the notice line, whose texts are
/// the binary's own; only its shape is fixed.
inline std::string NoticeLine(const std::string& output) {
  const std::size_t start = output.find("\r\n");
  if (start == std::string::npos) return {};
  const std::size_t end = output.find("\r\n", start + 2);
  if (end == std::string::npos) return {};
  return output.substr(start + 2, end - start - 2);
}

/// "" when equal, else the size or the first differing offsets, each with
/// the sector record and the byte in it, readably.
inline std::string Differences(const std::vector<uint8_t>& actual,
                               const std::vector<uint8_t>& expected) {
  if (actual.size() != expected.size())
    return "size " + std::to_string(actual.size()) + ", wanted " +
           std::to_string(expected.size());
  std::string text;
  int shown = 0;
  for (std::size_t i = 0; i < actual.size() && shown < 8; ++i) {
    if (actual[i] == expected[i]) continue;
    text += "offset " + std::to_string(i);
    if (i >= RecordOffset(1))
      text += " (sector " +
              std::to_string((i - RecordOffset(1)) / kRecordSize + 1) +
              " byte " + std::to_string((i - RecordOffset(1)) % kRecordSize) +
              ")";
    text += ": " + std::to_string(actual[i]) + ", wanted " +
            std::to_string(expected[i]) + "; ";
    ++shown;
  }
  return text;
}

}  // namespace ramparo::e2e

#endif  // RAMPARO_TESTS_E2E_EXPECTED_OUTPUT_H_
