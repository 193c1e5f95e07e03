/*
 * Draws the startup text through a real Console onto a fake device and compares the exact bytes
 * that come out, once in ANSI colours on a screen and once redirected as plain lines.
 */
#include "tool/cli/startup_screen.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"

namespace ramparo {
namespace {

TEST(StartupScreenTest, EachPieceInItsColour) {
  FakeConsoleDevice device;
  Console console(device, ScreenStyle::kAnsi);
  ShowStartupScreen(console);
  console.Flush();
  // The clear in the colour in force (7 on 0), then 12 light red (SGR 91),
  // 8 grey (90) for the separator, 13 light magenta (95), and 12 again.
  EXPECT_EQ(device.screen_bytes,
            "\x1b[0;37;40m\x1b[1;24r\x1b[H\x1b[2J"
            "\x1b[0;91;40mRamparo v1.00 - A TW2002 Port Fighters Generator.\r\n"
            "Help: ramparo --help "
            "\x1b[0;90;40m|"
            "\x1b[0;95;40m Free software for TW2002 sysops\r\n"
            "\x1b[0;91;40mIf you find this program useful, please make a "
            "donation to the author.\r\n"
            "\r\n");
  // The expected bytes end without a colour reset, so the colour of the last piece must still be
  // in force here.
  EXPECT_EQ(console.attribute(), 12);
}

TEST(StartupScreenTest, RedirectedAsPlainLines) {
  FakeConsoleDevice device;
  // With stdout redirected and no screen, the same words must arrive in stdout_bytes, still ending
  // in CR LF but with no escape sequence among them.
  device.stdout_console = false;
  device.has_screen = false;
  Console console(device, ScreenStyle::kNone);
  ShowStartupScreen(console);
  console.Flush();
  EXPECT_EQ(device.stdout_bytes,
            "Ramparo v1.00 - A TW2002 Port Fighters Generator.\r\n"
            "Help: ramparo --help | Free software for TW2002 sysops\r\n"
            "If you find this program useful, please make a donation to the "
            "author.\r\n\r\n");
}

}  // namespace
}  // namespace ramparo
