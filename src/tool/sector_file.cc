#include "tool/sector_file.h"

#include <thread>

namespace ramparo {

namespace {

/// Source area of the sector file in failure reports.
constexpr uint16_t kArea = 0x0011;

/// Call-site numbers of the failures raised here.
enum Place : uint16_t {
  kPlaceAlreadyOpen = 1,
  kPlaceNoDirectory,
  kPlaceOpen,
  kPlaceReopen,
  kPlaceCreate,
  kPlaceReadPosition,
  kPlaceRead,
  kPlaceWritePosition,
  kPlaceWriteSize,
  kPlaceReserve,
  kPlaceWrite,
  kPlaceSync,
  kPlaceClose,
  kPlaceLock,
  kPlaceLockHeld,
  kPlaceNotOpen,
};

enum class FileOperation { kOpen, kCreate, kTransfer, kClose };

/// The one place where a fault of the file system becomes an error number.
ErrorCode ErrorCodeFor(IoFault fault, FileOperation operation) {
  switch (fault) {
    case IoFault::kSharingViolation:
    case IoFault::kWriteProtected:
      return kPermissionDenied;
    case IoFault::kNotReady:
      return kDiskNotReady;
    case IoFault::kMediaError:
      return kDiskMediaError;
    case IoFault::kWriteFault:
      return kDeviceFault;
    case IoFault::kNoDevice:
      return kDeviceUnavailable;
    case IoFault::kDeviceError:
      return kDeviceIoError;
    case IoFault::kNoMemory:
      return kOutOfMemory;
    case IoFault::kPathNotFound:
      return kPathNotFound;
    case IoFault::kBadOffset:
      return kBadRecordNumber;
    case IoFault::kNoSpace:
      if (operation == FileOperation::kCreate) return kTooManyFiles;
      return operation == FileOperation::kOpen ? kPathFileAccessError
                                               : kDiskFull;
    case IoFault::kNotFound:
      return operation == FileOperation::kOpen ? kFileNotFound
                                               : kPathFileAccessError;
    case IoFault::kNone:
    case IoFault::kAccessDenied:
    case IoFault::kIsDirectory:
    case IoFault::kTooManyHandles:
    case IoFault::kNotSupported:
    case IoFault::kOther:
      break;
  }
  return kPathFileAccessError;
}

/// A failing step raises its error; no error code travels back.
[[noreturn]] void Raise(IoFault fault, FileOperation operation, Place place) {
  RaiseRunTimeError(ErrorCodeFor(fault, operation), FailSite{kArea, place});
}

/// How long to wait between attempts on a record lock held elsewhere.
constexpr std::chrono::milliseconds kLockRetryStep(10);

/// Repeats `attempt` while another process holds the range, for at most
/// `patience`. Where locks are mandatory (Windows) a read of a record that
/// another run has locked meets this too.
template <typename Attempt>
IoFault WhileHeldElsewhere(std::chrono::milliseconds patience,
                           Attempt attempt) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    const IoFault fault = attempt();
    if (fault != IoFault::kSharingViolation ||
        std::chrono::steady_clock::now() >= deadline)
      return fault;
    std::this_thread::sleep_for(kLockRetryStep);
  }
}

}  // namespace

int16_t SectorRecord::Field(std::size_t offset) const {
  return static_cast<int16_t>(
      static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

void SectorRecord::SetField(std::size_t offset, int16_t value) {
  const auto bits = static_cast<uint16_t>(value);
  bytes[offset] = static_cast<uint8_t>(bits & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(bits >> 8);
}

SectorFile::SectorFile(FileSystem& file_system,
                       std::chrono::milliseconds lock_patience)
    : file_system_(file_system), lock_patience_(lock_patience) {}

SectorFile::~SectorFile() {
  // On the fatal end the file is closed quietly; its lock goes with it.
  if (open_) {
    open_ = false;
    file_system_.CloseFile(handle_);
  }
}

IoFault SectorFile::OpenWithFallBack(const std::string& path) {
  IoFault last = IoFault::kNone;
  for (FileAccess access : {FileAccess::kReadWrite, FileAccess::kWriteOnly,
                            FileAccess::kReadOnly}) {
    last = file_system_.OpenFile(path, access, &handle_);
    if (last == IoFault::kNone) {
      access_ = access;
      open_ = true;
      return last;
    }
    if (last != IoFault::kAccessDenied && last != IoFault::kSharingViolation)
      return last;
  }
  return last;
}

void SectorFile::OpenSectorFile() {
  if (open_)
    RaiseRunTimeError(kFileAlreadyOpen, FailSite{kArea, kPlaceAlreadyOpen});

  // Later opens of the run go straight to the name found by the first.
  if (!path_.empty()) {
    const IoFault fault = OpenWithFallBack(path_);
    if (fault == IoFault::kNone) return;
    if (fault != IoFault::kNotFound)
      Raise(fault, FileOperation::kOpen, kPlaceReopen);
    path_.clear();  // the file went away: look for it anew
  }

  std::string directory;
  if (file_system_.GetCurrentDirectory(&directory) != IoFault::kNone)
    RaiseRunTimeError(kDeviceUnavailable, FailSite{kArea, kPlaceNoDirectory});

  const std::string exact = file_system_.JoinPath(directory, kSectorFileName);
  IoFault fault = OpenWithFallBack(exact);
  if (fault == IoFault::kNone) {
    path_ = exact;
    return;
  }
  if (fault != IoFault::kNotFound)
    Raise(fault, FileOperation::kOpen, kPlaceOpen);

  std::string other;
  if (file_system_.FindNameIgnoringCase(directory, kSectorFileName, &other) ==
          IoFault::kNone &&
      !other.empty()) {
    const std::string path = file_system_.JoinPath(directory, other);
    fault = OpenWithFallBack(path);
    if (fault == IoFault::kNone) {
      path_ = path;
      return;
    }
    if (fault != IoFault::kNotFound)
      Raise(fault, FileOperation::kOpen, kPlaceOpen);
  }

  fault = file_system_.CreateEmptyFile(exact);
  if (fault != IoFault::kNone)
    Raise(fault, FileOperation::kCreate, kPlaceCreate);
  fault = OpenWithFallBack(exact);
  if (fault != IoFault::kNone)
    Raise(fault, FileOperation::kOpen, kPlaceReopen);
  path_ = exact;
}

void SectorFile::ReadSectorRecord(int32_t position, SectorRecord& record) {
  if (position < 1)
    RaiseRunTimeError(kBadRecordNumber, FailSite{kArea, kPlaceReadPosition});
  if (!open_)
    RaiseRunTimeError(kPathFileAccessError, FailSite{kArea, kPlaceNotOpen});
  std::size_t done = 0;
  const IoFault fault = WhileHeldElsewhere(lock_patience_, [&] {
    return file_system_.ReadAt(handle_, position - 1, record.bytes.data(),
                               kRecordSize, &done);
  });
  if (fault != IoFault::kNone)
    Raise(fault, FileOperation::kTransfer, kPlaceRead);
  // The part of the record beyond the end of the file reads as zeros.
  for (std::size_t i = done; i < kRecordSize; ++i) record.bytes[i] = 0;
}

void SectorFile::WriteSectorRecord(int32_t position, const SectorRecord& record,
                                   const SectorRecord& as_read) {
  if (position < 1)
    RaiseRunTimeError(kBadRecordNumber, FailSite{kArea, kPlaceWritePosition});
  if (!open_)
    RaiseRunTimeError(kPathFileAccessError, FailSite{kArea, kPlaceNotOpen});
  const int64_t offset = position - 1;
  const int64_t end = offset + static_cast<int64_t>(kRecordSize);

  int64_t size = 0;
  IoFault fault = file_system_.GetFileSize(handle_, &size);
  if (fault != IoFault::kNone)
    Raise(fault, FileOperation::kTransfer, kPlaceWriteSize);

  // A record that lengthens the file gets its space first, so that a full
  // medium refuses the whole record rather than its second half.
  const bool lengthens = end > size;
  if (lengthens) {
    fault = file_system_.ReserveRange(handle_, offset,
                                      static_cast<int64_t>(kRecordSize));
    if (fault != IoFault::kNone && fault != IoFault::kNotSupported) {
      file_system_.TruncateFile(handle_, size);
      if (fault == IoFault::kNoSpace) {
        CloseSectorFile();
        RaiseRunTimeError(kDiskFull, FailSite{kArea, kPlaceReserve});
      }
      Raise(fault, FileOperation::kTransfer, kPlaceReserve);
    }
  }

  std::size_t done = 0;
  fault = file_system_.WriteAt(handle_, offset, record.bytes.data(),
                               kRecordSize, &done);
  if (fault != IoFault::kNone || done < kRecordSize) {
    // Put back what the write changed before anything is reported.
    if (lengthens) {
      file_system_.TruncateFile(handle_, size);
    } else if (done > 0) {
      std::size_t undone = 0;
      file_system_.WriteAt(handle_, offset, as_read.bytes.data(), kRecordSize,
                           &undone);
    }
    if (fault == IoFault::kNone || fault == IoFault::kNoSpace) {
      CloseSectorFile();
      RaiseRunTimeError(kDiskFull, FailSite{kArea, kPlaceWrite});
    }
    Raise(fault, FileOperation::kTransfer, kPlaceWrite);
  }

  fault = file_system_.SyncFile(handle_);
  if (fault != IoFault::kNone && fault != IoFault::kNotSupported)
    Raise(fault, FileOperation::kTransfer, kPlaceSync);
}

void SectorFile::CloseSectorFile() {
  if (!open_) return;
  open_ = false;
  const IoFault fault = file_system_.CloseFile(handle_);
  if (fault != IoFault::kNone)
    Raise(fault, FileOperation::kClose, kPlaceClose);
}

void SectorFile::LockSectorRecord(int32_t position) {
  if (!open_)
    RaiseRunTimeError(kPathFileAccessError, FailSite{kArea, kPlaceNotOpen});
  const bool exclusive = access_ != FileAccess::kReadOnly;
  const IoFault fault = WhileHeldElsewhere(lock_patience_, [&] {
    return file_system_.TryLockRange(handle_, position - 1,
                                     static_cast<int64_t>(kRecordSize),
                                     exclusive);
  });
  // Where the file system has no record locks the run goes on unguarded.
  if (fault == IoFault::kNone || fault == IoFault::kNotSupported) return;
  if (fault == IoFault::kSharingViolation)
    RaiseRunTimeError(kPermissionDenied, FailSite{kArea, kPlaceLockHeld});
  Raise(fault, FileOperation::kTransfer, kPlaceLock);
}

}  // namespace ramparo
