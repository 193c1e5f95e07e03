// ramparo: port toll fighters for one random sector of twdata.dat.
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/process_signals.h"
#include "platform/program_arguments.h"
#include "platform/standard_streams.h"
#include "runtime/run_time_error.h"
#include "tool/run.h"

int main(int argc, char** argv) {
  // Before any file is opened: a file must never take a closed standard
  // stream's place and receive what the run writes to that stream.
  if (!ramparo::FillMissingStandardStreams()) {
    ramparo::MakeRealConsoleDevice()->WriteStderr(
        "ramparo: a standard stream is closed, and the null device cannot "
        "be opened in its place; nothing was opened\n");
    return ramparo::kDeviceUnavailable;
  }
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
