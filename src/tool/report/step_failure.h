// A failure of one of the tool's steps on twdata.dat or the journal: the
// runtime's failure of the file operation, with what the tool knows beyond
// it, its aftermath: the record the step concerned, what became of a
// change to it, and what became of the change's journal line.
#ifndef RAMPARO_TOOL_REPORT_STEP_FAILURE_H_
#define RAMPARO_TOOL_REPORT_STEP_FAILURE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/os_error_faults.h"
#include "runtime/run_time_error.h"

namespace ramparo {

/// What became of a change that the failing step was part of.
enum class ChangeFate : uint8_t {
  /// Nothing of it was written.
  kNone,
  kPutBack,
  /// It could not be put back: the file is not as it was.
  kNotPutBack,
  /// It stays, as the journal line that could not be taken back out says.
  kKept,
};

/// A line of the journal that stays although the run failed.
struct LineLeft {
  /// Its number; 0 for none.
  int line = 0;
  /// Kept, as the change it names stays in the file; otherwise it could
  /// not be taken out again.
  bool kept = false;
  /// The journal's full path.
  std::string journal_path;
  /// Why it could not be taken out, where the OS said.
  std::optional<OsErrorWords> error;
  /// It was cut, but the cut's flush failed: after a power cut the line
  /// may be in the journal still.
  bool cut_unflushed = false;
};

struct Aftermath {
  /// The sector whose record the step concerned, when one is known.
  std::optional<int> sector;
  /// The write that failed is the reservation of the room of a record
  /// that lengthens the file.
  bool reserving = false;
  ChangeFate change = ChangeFate::kNone;
  /// With kNotPutBack and kKept: the record as the file holds it now,
  /// where it could be read again, and how many bytes longer than it was
  /// the file is.
  std::vector<uint8_t> record_now;
  int64_t left_at_end = 0;
  /// With kNotPutBack: the put-back was written whole, but its flush
  /// failed, so that a power cut may undo it; why, where the OS said.
  bool put_back_unflushed = false;
  std::optional<OsErrorWords> put_back_flush_error;
  LineLeft line_left;
};

class StepFailure : public RunTimeError {
 public:
  StepFailure(const RunTimeError& failure, Aftermath aftermath)
      : RunTimeError(failure), aftermath_(std::move(aftermath)) {}
  const Aftermath& aftermath() const { return aftermath_; }

 private:
  Aftermath aftermath_;
};

/// Ends the current operation with tool failure `code` for `cause`, with
/// `aftermath` (thrown, never returns).
[[noreturn]] void RaiseStepFailure(ErrorCode code, FailSite site,
                                   FailureCause cause, Aftermath aftermath);

/// What `failure` did beyond its file operation: nothing for a failure
/// raised without an aftermath.
Aftermath AftermathOf(const RunTimeError& failure);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_REPORT_STEP_FAILURE_H_
