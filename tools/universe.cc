/*
 * Builds universes as byte vectors in memory and moves them to and from disk. A bare universe is
 * seeded filler with its port and fighter fields zeroed; a sample starts from one and gives some
 * sectors a port through SetSector, which writes by way of SetField. The same seed and size repeat
 * the same draws, so the order of calls to the generator is part of the result.
 */
#include "universe.h"

#include <fstream>
#include <iterator>

namespace ramparo::universe {

namespace {

/// A small generator of our own, so that a seed gives the same file on
/// every platform.
class SplitMix {
 public:
  explicit SplitMix(uint32_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // The remainder lies in 0 to n - 1; n must be positive.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t state_;
};

}  // namespace

Bytes MakeBareUniverse(uint32_t seed, std::size_t size) {
  SplitMix random(seed);
  Bytes data(size);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random.Next() >> 56);
  for (int sector = 1; sector <= 1000; ++sector) {
    // A small size may end before the last sector, or inside a record, hence the check on each
    // byte below.
    if (RecordOffset(sector) >= size) break;
    for (std::size_t field : {kPortNumberOffset, kFighterCountOffset,
                              kFighterOwnerOffset, kFighterModeOffset}) {
      for (std::size_t i = 0; i < 2; ++i) {
        const std::size_t at = RecordOffset(sector) + field + i;
        if (at < size) data[at] = 0;
      }
    }
  }
  return data;
}

Bytes MakeSampleUniverse(uint32_t seed) {
  Bytes data = MakeBareUniverse(seed);
  // A second generator with another seed keeps the sector choices apart from the filler's draws.
  SplitMix random(seed ^ 0x5EC7025u);
  int16_t next_port = 1;
  for (int sector = 1; sector <= 1000; ++sector) {
    if (random.Below(100) >= 30) continue;  // about 300 ports
    const bool defended = random.Below(100) < 25;
    // Gives 1 to 5000, which fits int16_t and is never zero for a defended sector.
    const auto fighters =
        static_cast<int16_t>(defended ? 1 + random.Below(5000) : 0);
    SetSector(data, sector, next_port++, fighters);
  }
  return data;
}

int16_t GetField(const Bytes& data, int sector, std::size_t field_offset) {
  const std::size_t at = RecordOffset(sector) + field_offset;
  // Throws std::out_of_range before the raw pointer is used.
  static_cast<void>(data.at(at + 1));  // both bytes must be in the file
  return ReadField(data.data() + at);
}

void SetField(Bytes& data, int sector, std::size_t field_offset,
              int16_t value) {
  const std::size_t at = RecordOffset(sector) + field_offset;
  static_cast<void>(data.at(at + 1));
  WriteField(data.data() + at, value);
}

void SetSector(Bytes& data, int sector, int16_t port, int16_t fighters) {
  SetField(data, sector, kPortNumberOffset, port);
  SetField(data, sector, kFighterCountOffset, fighters);
  if (fighters != 0) {
    // Owners run from 1 to 200: sector 199 gives 200, sector 200 gives 1. With no fighters, owner
    // and mode keep their old values.
    SetField(data, sector, kFighterOwnerOffset,
             static_cast<int16_t>(1 + sector % 200));
    SetField(data, sector, kFighterModeOffset, 2);
  }
}

bool WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()),
            static_cast<std::streamsize>(data.size()));
  // Flushing brings out errors still hidden by buffering; a failed open also ends as false.
  return static_cast<bool>(out.flush());
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
}

}  // namespace ramparo::universe
