// The layout of twdata.dat: where each sector's 126-byte record lies and
// which of its bytes the tool reads and writes. Everything that needs an
// offset takes it from here.
#ifndef RAMPARO_TOOL_RECORD_SECTOR_RECORD_H_
#define RAMPARO_TOOL_RECORD_SECTOR_RECORD_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ramparo {

inline constexpr char kSectorFileName[] = "twdata.dat";
inline constexpr int kSectorCount = 1000;
inline constexpr std::size_t kRecordSize = 126;

/// Byte offsets of the fields within a record.
inline constexpr std::size_t kPortNumberOffset = 96;
inline constexpr std::size_t kFighterCountOffset = 104;
inline constexpr std::size_t kFighterOwnerOffset = 110;
inline constexpr std::size_t kFighterModeOffset = 118;

/// The bytes a write-back stores: FighterCount to the end of FighterMode.
inline constexpr std::size_t kFighterFieldsBegin = kFighterCountOffset;
inline constexpr std::size_t kFighterFieldsEnd = kFighterModeOffset + 2;

/// What ties a sector's fighters to its port: owner = port + 1151.
inline constexpr int kOwnerBase = 1151;

/// The 1-based byte position of sector `sector`'s record.
constexpr int32_t RecordPosition(int sector) { return sector * 126 + 19027; }

/// The 0-based byte offset of sector `sector`'s record.
constexpr std::size_t RecordOffset(int sector) {
  return static_cast<std::size_t>(RecordPosition(sector) - 1);
}

/// The sector whose record starts at the byte offset `offset`, if one does.
constexpr std::optional<int> SectorAtOffset(int64_t offset) {
  const int64_t from_first = offset - static_cast<int64_t>(RecordOffset(1));
  if (from_first < 0 || from_first % 126 != 0 ||
      from_first / 126 >= kSectorCount)
    return std::nullopt;
  return static_cast<int>(from_first / 126 + 1);
}

/// A 16-bit field stored low byte first, read as signed.
constexpr int16_t ReadField(const uint8_t* field) {
  return static_cast<int16_t>(
      static_cast<uint16_t>(field[0] | (field[1] << 8)));
}

constexpr void WriteField(uint8_t* field, int16_t value) {
  const auto bits = static_cast<uint16_t>(value);
  field[0] = static_cast<uint8_t>(bits & 0xFF);
  field[1] = static_cast<uint8_t>(bits >> 8);
}

/// The owner that ties fighters to `port`: the sum wraps in 16 bits, so a
/// port from 31617 up gives a negative owner.
constexpr int16_t OwnerForPort(int16_t port) {
  return static_cast<int16_t>(static_cast<uint16_t>(
      static_cast<uint16_t>(port) + static_cast<uint16_t>(kOwnerBase)));
}

/// One sector's record; its fields are signed 16-bit little-endian.
struct SectorRecord {
  std::array<uint8_t, kRecordSize> bytes{};

  constexpr int16_t Field(std::size_t offset) const {
    return ReadField(bytes.data() + offset);
  }
  constexpr void SetField(std::size_t offset, int16_t value) {
    WriteField(bytes.data() + offset, value);
  }

  constexpr int16_t PortNumber() const { return Field(kPortNumberOffset); }
  constexpr int16_t FighterCount() const { return Field(kFighterCountOffset); }
  constexpr int16_t FighterOwner() const { return Field(kFighterOwnerOffset); }
  constexpr int16_t FighterMode() const { return Field(kFighterModeOffset); }
};

/// A sector a run may pick: a port and no fighters. Any value other than 0,
/// negative ones included, counts as not 0.
constexpr bool Qualifies(const SectorRecord& record) {
  return record.FighterCount() == 0 && record.PortNumber() != 0;
}

/// Fighters that a run placed: tied to the sector's own port.
constexpr bool TiedToOwnPort(const SectorRecord& record) {
  return record.FighterMode() == 1 &&
         record.FighterOwner() == OwnerForPort(record.PortNumber());
}

}  // namespace ramparo

#endif  // RAMPARO_TOOL_RECORD_SECTOR_RECORD_H_
