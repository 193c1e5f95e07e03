// Sample universes: twdata.dat files made from a seed, for trying the tool
// and as the tests' fixtures.
#ifndef RAMPARO_TOOLS_UNIVERSE_H_
#define RAMPARO_TOOLS_UNIVERSE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tool/record/sector_record.h"

namespace ramparo::universe {

using Bytes = std::vector<uint8_t>;

/// The size of a file that holds all 1000 records whole.
inline constexpr std::size_t kFullFileSize =
    RecordOffset(kSectorCount) + kRecordSize;

/// `size` bytes of filler from `seed` in which no sector has a port or
/// fighters.
Bytes MakeBareUniverse(uint32_t seed, std::size_t size = kFullFileSize);

/// A realistic universe: a few hundred ports, some already defended.
Bytes MakeSampleUniverse(uint32_t seed);

int16_t GetField(const Bytes& data, int sector, std::size_t field_offset);
void SetField(Bytes& data, int sector, std::size_t field_offset, int16_t value);
/// Sets PortNumber and FighterCount (owner and mode too when defended).
void SetSector(Bytes& data, int sector, int16_t port, int16_t fighters);

bool WriteFile(const std::string& path, const Bytes& data);
Bytes ReadFile(const std::string& path);

}  // namespace ramparo::universe

#endif  // RAMPARO_TOOLS_UNIVERSE_H_
