/*
 * Writes a fixed banner to the console in pieces, because the colour is set apart from the text it
 * applies to.
 */
#include "tool/cli/startup_screen.h"

namespace ramparo {

void ShowStartupScreen(Console& console) {
  console.ClearScreen();
  console.SetColour(12);
  console.PrintText("Ramparo v1.00 - A TW2002 Port Fighters Generator.", true);
  console.PrintText("Help: ramparo --help ", false);
  console.SetColour(8);
  console.PrintText("|", false);
  console.SetColour(13);
  console.PrintText(" Free software for TW2002 sysops", true);
  // Back to 12, or the 13 above would carry on.
  console.SetColour(12);
  console.PrintText(
      "If you find this program useful, please make a donation to the author.",
      true);
  console.PrintText("", true);
}

}  // namespace ramparo
