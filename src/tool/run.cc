#include "tool/run.h"

#include <new>

#include "runtime/console.h"
#include "runtime/program_end.h"
#include "runtime/run_time_error.h"
#include "tool/command_line.h"
#include "tool/exit_status.h"
#include "tool/fail_places.h"
#include "tool/placement.h"
#include "tool/random_choices.h"
#include "tool/sector_file.h"
#include "tool/startup_screen.h"
#include "tool/usage.h"

namespace ramparo {

namespace {

/// With NO87 set, its value (after leading blanks) comes first on
/// standard output.
void EchoNo87(Platform& platform) {
  const char* value = platform.get_env("NO87");
  if (value == nullptr) return;
  std::string_view text(value);
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return;
  std::string line(text.substr(start));
  line += "\r\n";
  platform.console.WriteStdout(line);
}

/// The record was saved, so the run succeeded; the close's failure is
/// told beside the run's output, not as its result.
void WarnOfLateClose(ConsoleDevice& device, const SectorFile& file) {
  const std::optional<ErrorCode> fault = file.close_fault_after_save();
  if (!fault) return;
  device.WriteStderr(
      "ramparo: the record was saved, but closing twdata.dat then failed: " +
      std::string(MessageText(kToolFailureClass + *fault)) + "\n");
}

}  // namespace

int RunRamparo(const std::vector<std::string>& arguments, Platform& platform) {
  EchoNo87(platform);

  // Read as limits these would be HELP and VERS and place 0 fighters.
  if (arguments.size() == 1 &&
      (arguments[0] == "--help" || arguments[0] == "--version")) {
    platform.console.WriteStdout(arguments[0] == "--help" ? UsageText()
                                                          : VersionText());
    return kExitDone;
  }

  ConsoleDevice& device = platform.console;
  Console console(device,
                  ChooseScreenStyle(
                      device.HasScreen(), device.ScreenTakesControlSequences(),
                      platform.get_env("TERM"), platform.get_env("NO_COLOR"),
                      platform.get_env("COLORTERM")));
  try {
    try {
      console.ClearScreen();
      const std::string limit_text =
          ExtractLimitText(ReadCommandText(arguments));
      if (limit_text.empty()) {
        console.SetColour(28);
        console.PrintText("Invalid command line parameters!", true);
        return EndRun(console, kExitBadCommandLine);
      }
      ShowStartupScreen(console);

      RandomState random;
      SectorFileOptions options;
      // A wait for a lock held elsewhere must not look like a hang.
      options.before_waiting = [&console] { console.Flush(); };
      SectorFile file(platform.files, platform.timer, std::move(options));
      const PlacementResult result =
          PlacePortFighters(limit_text, console, file, platform.clock, random);
      const int status =
          EndRun(console,
                 result == PlacementResult::kDone ? kExitDone : kExitNoSector);
      WarnOfLateClose(device, file);
      return status;
    } catch (const std::bad_alloc&) {
      throw RunTimeError(kToolFailureClass + kOutOfMemory,
                         places::kOutOfMemory);
    }
  } catch (const RunTimeError& error) {
    return EndRunAfterFailure(console, platform.console, error);
  }
}

}  // namespace ramparo
