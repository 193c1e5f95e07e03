// A lock that another program holds, waited for: one retry step and one
// default patience, for records and the journal alike, and every wait told
// before it begins.
#ifndef RAMPARO_TOOL_RECORD_LOCK_WAIT_H_
#define RAMPARO_TOOL_RECORD_LOCK_WAIT_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/timer.h"

namespace ramparo {

/// How long a lock held elsewhere is waited for when the command line
/// does not say.
inline constexpr std::chrono::milliseconds kDefaultLockPatience{5000};

/// What a wait is for: a sector's record, or the journal at its full path.
struct LockSubject {
  std::optional<int> sector;
  std::string journal;
};

struct LockWaiting {
  /// 0 waits not at all.
  std::chrono::milliseconds patience = kDefaultLockPatience;
  /// Runs once before a wait begins, so that the wait is told.
  std::function<void(const LockSubject&)> announce;
};

/// Repeats `attempt`, whose first try gave `first`, while another process
/// holds what it asks for, for at most `waiting.patience`; the last
/// status. The clock is read only once an attempt has been refused.
IoStatus WaitWhileHeld(Timer& timer, const LockWaiting& waiting,
                       const LockSubject& subject, IoStatus first,
                       const std::function<IoStatus()>& attempt);

/// Whether a lock test that gave `status` could not ask, where only taking
/// the lock can tell (on Windows): a file system's own refusal comes with
/// its OS error.
inline bool OnlyTakingTells(IoStatus status) {
  return status.fault == IoFault::kNotSupported && status.os_error == 0;
}

/// Why a lock refused with kNotSupported ends the run, for the file in the
/// folder `folder` (a full path): "the file system of /mnt/tw gives no
/// record locks". Without the lock, two runs, or a run and the game, could
/// both claim one record.
std::string NoRecordLocksReason(const std::string& folder);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_RECORD_LOCK_WAIT_H_
