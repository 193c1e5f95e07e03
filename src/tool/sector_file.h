// twdata.dat and its 126-byte sector records.
#ifndef RAMPARO_TOOL_SECTOR_FILE_H_
#define RAMPARO_TOOL_SECTOR_FILE_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "runtime/file_system.h"
#include "runtime/run_time_error.h"

namespace ramparo {

inline constexpr char kSectorFileName[] = "twdata.dat";
inline constexpr int kSectorCount = 1000;
inline constexpr std::size_t kRecordSize = 126;

/// Byte offsets of the fields within a record.
inline constexpr std::size_t kPortNumberOffset = 96;
inline constexpr std::size_t kFighterCountOffset = 104;
inline constexpr std::size_t kFighterOwnerOffset = 110;
inline constexpr std::size_t kFighterModeOffset = 118;

/// One sector's record; its fields are signed 16-bit little-endian.
struct SectorRecord {
  std::array<uint8_t, kRecordSize> bytes{};

  int16_t Field(std::size_t offset) const;
  void SetField(std::size_t offset, int16_t value);

  int16_t PortNumber() const { return Field(kPortNumberOffset); }
  int16_t FighterCount() const { return Field(kFighterCountOffset); }
};

/// The 1-based byte position of sector `sector`'s record.
constexpr int32_t RecordPosition(int sector) { return sector * 126 + 19027; }

/// The open twdata.dat. The destructor closes it on every way out.
class SectorFile {
 public:
  explicit SectorFile(FileSystem& file_system,
                      std::chrono::milliseconds lock_patience =
                          std::chrono::milliseconds(5000));
  ~SectorFile();
  SectorFile(const SectorFile&) = delete;
  SectorFile& operator=(const SectorFile&) = delete;

  /// Opens twdata.dat in the current directory, whatever the case of its
  /// name, creating it empty when missing; falls back to writing only, then
  /// reading only, when access is refused.
  void OpenSectorFile();
  /// All 126 bytes at `position`; those beyond the end of the file are 0.
  void ReadSectorRecord(int32_t position, SectorRecord& record);
  /// Stores all 126 bytes at `position`, or none of them: space is reserved
  /// first and a short write is undone from `as_read`. The data reaches
  /// stable storage before this returns.
  void WriteSectorRecord(int32_t position, const SectorRecord& record,
                         const SectorRecord& as_read);
  /// Releases the file and its lock; does nothing when not open.
  void CloseSectorFile();

  /// Locks the record at `position` against other processes (shared when
  /// the file is open for reading only), waiting a bounded time for one
  /// that holds it; then 70 "Permission denied".
  void LockSectorRecord(int32_t position);

  bool is_open() const { return open_; }
  FileAccess access() const { return access_; }
  const std::string& path() const { return path_; }

 private:
  /// Read and write, else write only, else read only.
  IoFault OpenWithFallBack(const std::string& path);

  FileSystem& file_system_;
  std::chrono::milliseconds lock_patience_;
  std::string path_;  ///< the resolved full path, once found
  FileHandle handle_ = 0;
  FileAccess access_ = FileAccess::kReadWrite;
  bool open_ = false;
};

}  // namespace ramparo

#endif  // RAMPARO_TOOL_SECTOR_FILE_H_
