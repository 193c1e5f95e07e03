// How the process meets the signals (on Windows, the console control
// events) that would end it: one owner for every disposition, set at
// program start and put back at the end.
#ifndef RAMPARO_PLATFORM_PROCESS_SIGNALS_H_
#define RAMPARO_PLATFORM_PROCESS_SIGNALS_H_

namespace ramparo {

/// Made once, first thing in main. A closed pipe or a file-size limit
/// comes back as an error instead of ending the process; an interrupt,
/// a hang-up, a termination or a quit runs the termination hook and then
/// has its usual effect. A signal that the process inherited as ignored
/// stays ignored. The destructor puts back every action found at start.
class ProcessSignals {
 public:
  ProcessSignals();
  ~ProcessSignals();
  ProcessSignals(const ProcessSignals&) = delete;
  ProcessSignals& operator=(const ProcessSignals&) = delete;
};

/// Puts the terminal back before a terminating signal ends the process.
/// It must be async-signal-safe; null for none.
using TerminationHook = void (*)();
void SetTerminationHook(TerminationHook hook);

/// While one lives, the terminating signals wait; they take effect when it
/// ends, the terminal put back by the hook as always. Holds a change to a
/// file together with its flush or its undo.
class TerminationDeferred {
 public:
  TerminationDeferred();
  ~TerminationDeferred();
  /// The change it held is whole and on stable storage: the signals stay
  /// waiting until the process ends, so that the run reports the change it
  /// made and ends with its own status, not as a signal ends it.
  void KeepToTheEnd();
  TerminationDeferred(const TerminationDeferred&) = delete;
  TerminationDeferred& operator=(const TerminationDeferred&) = delete;
};

}  // namespace ramparo

#endif  // RAMPARO_PLATFORM_PROCESS_SIGNALS_H_
