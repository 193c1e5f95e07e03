// Console control events (Ctrl-C, Ctrl-Break, the console closed, logoff,
// shutdown) arrive on a thread of their own; the handler puts the console
// back and lets the default handler end the process.
#include "platform/process_signals.h"

#include "platform/windows_api.h"

#include <atomic>

namespace ramparo {

namespace {

std::atomic<TerminationHook> g_hook{nullptr};

/// Held while termination is deferred; the handler waits for it, so that
/// the process never ends halfway through a change to a file.
SRWLOCK g_deferral = SRWLOCK_INIT;
int g_deferred_depth = 0;  ///< touched by the main thread only
/// Held to the end of the process: the handler waits until then.
bool g_deferred_to_the_end = false;

BOOL WINAPI OnConsoleControl(DWORD /*event*/) {
  AcquireSRWLockShared(&g_deferral);
  if (const TerminationHook hook = g_hook.load(std::memory_order_acquire))
    hook();
  ReleaseSRWLockShared(&g_deferral);
  return FALSE;
}

}  // namespace

ProcessSignals::ProcessSignals() {
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

ProcessSignals::~ProcessSignals() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
}

void SetTerminationHook(TerminationHook hook) {
  g_hook.store(hook, std::memory_order_release);
}

TerminationDeferred::TerminationDeferred() {
  // Held already when kept to the end: the lock is not one to take twice.
  if (g_deferred_depth++ == 0 && !g_deferred_to_the_end)
    AcquireSRWLockExclusive(&g_deferral);
}

TerminationDeferred::~TerminationDeferred() {
  if (--g_deferred_depth == 0 && !g_deferred_to_the_end)
    ReleaseSRWLockExclusive(&g_deferral);
}

void TerminationDeferred::KeepToTheEnd() { g_deferred_to_the_end = true; }

}  // namespace ramparo
