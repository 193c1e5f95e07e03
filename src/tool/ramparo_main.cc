/*
 * Takes a run from its arguments to its exit status. NO87 is echoed first, then a lone --help or
 * --version is answered; any other command line gets the screen, and its limit text goes to
 * PlacePortFighters with a new random state. A RunTimeError raised once the console exists ends
 * the run through that same console.
 */
#include "tool/ramparo_main.h"

#include <new>

#include "runtime/console.h"
#include "runtime/program_end.h"
#include "runtime/run_time_error.h"
#include "tool/command_line.h"
#include "tool/placement.h"
#include "tool/random_choices.h"
#include "tool/sector_file.h"

namespace ramparo {

namespace {

constexpr FailSite kSiteOutOfMemory{0x0014, 0x0001};

/// With NO87 set, its value (after leading blanks) comes first on
/// standard output.
void EchoNo87(Platform& platform) {
  const char* value = platform.get_env("NO87");
  if (value == nullptr) return;
  std::string_view text(value);
  const std::size_t start = text.find_first_not_of(' ');
  // Unset, empty or all spaces prints nothing, not even a line end; "  AB" gives "AB" and CR LF.
  if (start == std::string_view::npos) return;
  std::string line(text.substr(start));
  line += "\r\n";
  platform.console.WriteStdout(line);
}

}  // namespace

int RunRamparo(const std::vector<std::string>& arguments, Platform& platform) {
  EchoNo87(platform);

  // Read as limits these would be HELP and VERS and place 0 fighters.
  if (arguments.size() == 1 &&
      (arguments[0] == "--help" || arguments[0] == "--version")) {
    platform.console.WriteStdout(arguments[0] == "--help" ? UsageText()
                                                          : VersionText());
    // Returns before the console is built, so the screen is not cleared; with a second argument,
    // these words go on to the limit reader.
    return kExitDone;
  }

  ConsoleDevice& device = platform.console;
  Console console(device, ChooseScreenStyle(
                              device.HasScreen(),
                              device.ScreenTakesControlSequences(),
                              platform.get_env("TERM"),
                              platform.get_env("NO_COLOR"),
                              platform.get_env("COLORTERM")));
  try {
    // Two levels are needed: a throw from the bad_alloc handler is not caught by a handler of the
    // same try, so the outer one takes it.
    try {
      console.ClearScreen();
      const std::string limit_text =
          ExtractLimitText(ReadCommandText(arguments));
      if (limit_text.empty()) {
        console.SetColour(28);
        console.PrintText("Invalid command line parameters!", true);
        return EndRun(console, kExitInvalidCommandLine);
      }
      ShowStartupScreen(console);

      RandomState random;
      PlacementResult result;
      {
        // The inner block destroys the file before EndRun; on a throw, unwinding does so before
        // the failure is reported.
        SectorFile file(platform.files);
        result = PlacePortFighters(limit_text, console, file, platform.clock,
                                   random);
      }
      return EndRun(console, result == PlacementResult::kDone ? kExitDone
                                                              : kExitNoSector);
    } catch (const std::bad_alloc&) {
      throw RunTimeError(kToolFailureClass + kOutOfMemory, kSiteOutOfMemory);
    }
  } catch (const RunTimeError& error) {
    return EndRunAfterFailure(console, platform.console, error);
  }
}

}  // namespace ramparo
