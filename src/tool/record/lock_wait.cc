/*
 * Retries a refused lock until the attempt ends otherwise or patience runs out, and words the
 * refusal of a file system without record locks.
 */
#include "tool/record/lock_wait.h"

#include "tool/report/printable_name.h"

namespace ramparo {

namespace {

/// How long to wait between attempts on a lock held elsewhere.
constexpr std::chrono::milliseconds kLockRetryStep(10);

}  // namespace

IoStatus WaitWhileHeld(Timer& timer, const LockWaiting& waiting,
                       const LockSubject& subject, IoStatus first,
                       const std::function<IoStatus()>& attempt) {
  IoStatus status = first;
  if (status.fault != IoFault::kSharingViolation ||
      waiting.patience <= std::chrono::milliseconds::zero())
    return status;
  if (waiting.announce) waiting.announce(subject);
  const std::chrono::milliseconds deadline = timer.Elapsed() + waiting.patience;
  // The deadline is tested after each attempt, so one retry is certain and the last may come late:
  // with 25 ms of patience and instant attempts, tries fall at about 10, 20 and 30 ms.
  do {
    timer.Sleep(kLockRetryStep);
    status = attempt();
  } while (status.fault == IoFault::kSharingViolation &&
           timer.Elapsed() < deadline);
  return status;
}

std::string NoRecordLocksReason(const std::string& folder) {
  return "the file system of " + PrintableName(folder) +
         " gives no record locks";
}

}  // namespace ramparo
