// ramparo: port toll fighters for one random sector of twdata.dat.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/process_signals.h"
#include "platform/program_arguments.h"
#include "tool/run.h"

#if defined(__GLIBCXX__)
/// The C++ library's handler for an exception that nothing catches, in
/// place of its own: that one names the exception's type through the
/// library's name demangler, whose tables the loader would relocate on
/// every start. Says what the exception says, and ends as that one does.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  std::fputs("ramparo: ended by an exception that nothing caught", stderr);
  if (const std::exception_ptr caught = std::current_exception()) {
    try {
      std::rethrow_exception(caught);
    } catch (const std::exception& exception) {
      std::fputs(": ", stderr);
      std::fputs(exception.what(), stderr);
    } catch (...) {
    }
  }
  std::fputs("\n", stderr);
  std::abort();
}
}  // namespace __gnu_cxx
#endif

int main(int argc, char** argv) {
  // First, so that the devices and the files already meet the run's own
  // dispositions; put back when main returns.
  const ramparo::ProcessSignals signals;
  auto console = ramparo::MakeRealConsoleDevice();
  auto files = ramparo::MakeRealFileSystem();
  auto clock = ramparo::MakeRealClock();
  auto timer = ramparo::MakeRealTimer();
  // A lambda rather than the function itself: the typeinfo of a function
  // pointer, which std::function keeps, pulls in every fundamental type's.
  ramparo::Platform platform{
      *console, *files, *clock, *timer,
      [](const char* name) { return ramparo::ReadEnvironment(name); }};
  return ramparo::RunRamparo(ramparo::ProgramArguments(argc, argv), platform);
}
