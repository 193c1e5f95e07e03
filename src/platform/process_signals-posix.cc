#include <signal.h>

#include <atomic>
#include <cstddef>
#include <iterator>

#include "platform/process_signals.h"

namespace ramparo {

namespace {

/// Come back as EPIPE and EFBIG, which the file and console layers report.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
/// End the process once the terminal is put back.
constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

constexpr std::size_t kSavedCount =
    std::size(kIgnoredSignals) + std::size(kTerminatingSignals);

/// The actions found at start, for the end and for the handler, which
/// hands a signal on to what the process had before.
struct SavedAction {
  int signal = 0;
  struct sigaction action {};
  bool replaced = false;
};
SavedAction g_saved[kSavedCount];

std::atomic<TerminationHook> g_hook{nullptr};
static_assert(std::atomic<TerminationHook>::is_always_lock_free);

/// Nesting depth of TerminationDeferred, the mask found by the outermost,
/// and whether the signals wait for the end of the process.
int g_deferred_depth = 0;
sigset_t g_mask_before_deferral;
bool g_deferred_to_the_end = false;

void OnTerminatingSignal(int signal_number) {
  if (const TerminationHook hook = g_hook.load(std::memory_order_acquire))
    hook();
  for (const SavedAction& saved : g_saved) {
    if (saved.signal != signal_number) continue;
    sigaction(signal_number, &saved.action, nullptr);
    break;
  }
  // Blocked while this handler runs; delivered, with its usual effect, as
  // soon as it returns.
  raise(signal_number);
}

sigset_t TerminatingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kTerminatingSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

ProcessSignals::ProcessSignals() {
  std::size_t next = 0;
  for (int s : kIgnoredSignals) {
    SavedAction& saved = g_saved[next++];
    saved.signal = s;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    saved.replaced = sigaction(s, &ignore, &saved.action) == 0;
  }
  for (int s : kTerminatingSignals) {
    SavedAction& saved = g_saved[next++];
    saved.signal = s;
    if (sigaction(s, nullptr, &saved.action) != 0) continue;
    // Under nohup or `trap '' HUP` the caller wants the signal ignored.
    if (saved.action.sa_handler == SIG_IGN) continue;
    struct sigaction handle {};
    handle.sa_handler = OnTerminatingSignal;
    sigemptyset(&handle.sa_mask);
    saved.replaced = sigaction(s, &handle, nullptr) == 0;
  }
}

ProcessSignals::~ProcessSignals() {
  for (SavedAction& saved : g_saved) {
    if (saved.replaced) sigaction(saved.signal, &saved.action, nullptr);
    saved.replaced = false;
  }
}

void SetTerminationHook(TerminationHook hook) {
  g_hook.store(hook, std::memory_order_release);
}

TerminationDeferred::TerminationDeferred() {
  // Blocked already when kept to the end.
  if (g_deferred_depth++ > 0 || g_deferred_to_the_end) return;
  const sigset_t set = TerminatingSet();
  sigprocmask(SIG_BLOCK, &set, &g_mask_before_deferral);
}

TerminationDeferred::~TerminationDeferred() {
  if (--g_deferred_depth > 0 || g_deferred_to_the_end) return;
  // A signal that came meanwhile is delivered here.
  sigprocmask(SIG_SETMASK, &g_mask_before_deferral, nullptr);
}

void TerminationDeferred::KeepToTheEnd() { g_deferred_to_the_end = true; }

}  // namespace ramparo
