// The tool's own texts and small readers shared by the end-to-end tests.
#ifndef RAMPARO_TESTS_E2E_EXPECTED_OUTPUT_H_
#define RAMPARO_TESTS_E2E_EXPECTED_OUTPUT_H_

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tool/record/sector_record.h"
#include "universe.h"

namespace ramparo::e2e {

inline constexpr char kTitle[] =
    "Ramparo v1.00 - A TW2002 Port Fighters Generator.";
inline constexpr char kDonation[] =
    "If you find this program useful, please make a donation to the author.";
inline constexpr char kOpening[] = "Opening Twdata.Dat for input/output...";
/// The report of a run that finds no twdata.dat: 53, its own failure.
inline constexpr char kNoFile[] =
    "\r\nFile not found in module RAMPARO  at address 0011:0016\r\n";
inline constexpr char kNoSector[] =
    "No sector with a port and no fighters was found.";
/// The end of a redirected run that placed its fighters.
inline constexpr char kDoneEnd[] = "\r\nDone! \r\n";

/// The instants the runs are frozen at. At midnight the state is seeded to
/// 0 and the draws are 764, 358, then 106; at noon the first draw is 551.
/// The second seeding then gives, at /F250, 214 fighters at midnight and
/// 116 at noon.
inline constexpr char kMidnight[] = "2026-12-22 00:00:00.005";
inline constexpr char kNoon[] = "2026-12-22 12:00:00.005";
inline constexpr int16_t kMidnightCount = 214;
/// An instant whose every field differs from the others and from 0, for a
/// check of the time a run tells: the journal writes it
/// "2026-12-22T13:45:27.68Z".
inline constexpr char kAfternoon[] = "2026-12-22 13:45:27.680";
inline constexpr int16_t kNoonCount = 116;

/// 173 blocks of 512 bytes, for `ulimit -f`: a file cut here holds 124 of
/// the 126 bytes of sector 551's record (offset 88,452), PortNumber and
/// FighterCount among them.
inline constexpr int kCutBlocks = 173;
inline constexpr std::size_t kCutSize = kCutBlocks * 512;

/// "Sector  106 Targetted for Port Toll Fighters", as a run prints it.
inline std::string SectorLine(int sector) {
  return "Sector  " + std::to_string(sector) +
         " Targetted for Port Toll Fighters";
}

/// " 214  Fighters Defending Port  31617 ": each number with its sign
/// character and a blank after it.
inline std::string FighterLine(int count, int port) {
  const auto printed = [](int n) {
    std::string text(n < 0 ? 0 : 1, ' ');
    text.append(std::to_string(n)).push_back(' ');
    return text;
  };
  return printed(count) + " Fighters Defending Port " + printed(port);
}

/// `data` as a run leaves it that placed `count` fighters on `sector`: the
/// three fields set, and a record cut short by the end written whole, its
/// missing bytes as zeros.
inline universe::Bytes Placed(universe::Bytes data, int sector,
                              int16_t count) {
  const std::size_t end = RecordOffset(sector) + kRecordSize;
  if (data.size() < end) data.resize(end, 0);
  const int16_t port = universe::GetField(data, sector, kPortNumberOffset);
  universe::SetField(data, sector, kFighterCountOffset, count);
  universe::SetField(data, sector, kFighterOwnerOffset, OwnerForPort(port));
  universe::SetField(data, sector, kFighterModeOffset, 1);
  return data;
}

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
