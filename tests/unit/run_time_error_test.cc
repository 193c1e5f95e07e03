/*
 * Checks the text of the report for a fatal error, the number and site that a raised error
 * carries, and how a failed run ends on a fake console device. The device keeps one log of screen
 * output, report and key waits, so the tests can check their order as well as their text.
 */
#include "runtime/run_time_error.h"

#include <gtest/gtest.h>

#include "runtime/program_end.h"
#include "support/fake_platform.h"

namespace ramparo {
namespace {

TEST(RunTimeErrorTest, ReportText) {
  // The site prints as area:place, each as four upper-case hexadecimal digits with leading zeros,
  // so 0x11 and 0xB come out as 0011:000B.
  EXPECT_EQ(FormatErrorReport(0x1000 + kDiskFull, FailSite{0x0011, 0x000B}),
            "\r\nDisk full in module RAMPARO  at address 0011:000B\r\n");
  // A number without an entry of its own.
  EXPECT_EQ(FormatErrorReport(0x1001, FailSite{0xABCD, 0x00EF}),
            "\r\nUnprintable error in module RAMPARO  at address ABCD:00EF\r\n");
  // Start-up failures carry no location.
  EXPECT_EQ(FormatErrorReport(0x9800, FailSite{1, 2}),
            "\r\nRequires DOS 2.10 or later\r\n");
}

TEST(RunTimeErrorTest, RaiseCarriesNumberAndSite) {
  try {
    RaiseRunTimeError(kTypeMismatch, FailSite{2, 7});
    FAIL() << "no throw";
  } catch (const RunTimeError& e) {
    // The caller passes kTypeMismatch bare and the raise adds the class 0x1000: 0x1000 + 13 is
    // 0x100D.
    EXPECT_EQ(e.error_number(), 0x100D);
    EXPECT_EQ(e.site().place, 7);
    EXPECT_STREQ(e.what(), "Type mismatch");
  }
}

struct FatalEndCase {
  bool stdin_console;
  bool stdout_console;
  bool waits;
};

TEST(ProgramEndTest, KeyWaitOnlyWhenNeitherStreamIsRedirected) {
  const FatalEndCase cases[] = {
      {true, true, true},
      {false, true, false},
      {true, false, false},
      {false, false, false},
  };
  for (const FatalEndCase& c : cases) {
    FakeConsoleDevice device;
    device.stdin_console = c.stdin_console;
    device.stdout_console = c.stdout_console;
    Console console(device, ScreenStyle::kAnsi);
    console.ClearScreen();
    console.PrintText("Opening Twdata.Dat for input/output...", true);
    const int status = EndRunAfterFailure(
        console, device, RunTimeError(0x1000 + kDiskNotReady, {0x11, 3}));
    EXPECT_EQ(status, 71);
    EXPECT_EQ(device.key_waits, c.waits ? 1 : 0);
    const std::string report =
        "\r\nDisk not ready in module RAMPARO  at address 0011:0003\r\n";
    const std::size_t at = device.log.find(report);
    ASSERT_NE(at, std::string::npos) << device.log;
    // The screen output before the failure comes out before the report.
    EXPECT_LT(device.log.find("Opening"), at);
    if (c.waits) {
      // The `- 1` drops the terminating NUL that sizeof counts, so exactly the text right after
      // the report is compared. <KEY> stands in the log where the key wait happened.
      EXPECT_EQ(device.log.substr(at + report.size(),
                                  sizeof("\r\nHit any key to return to system<KEY>\r\n") - 1),
                "\r\nHit any key to return to system<KEY>\r\n");
    } else {
      EXPECT_EQ(device.stdout_bytes.find("Hit any key"), std::string::npos);
    }
    // The terminal is put back last.
    EXPECT_TRUE(device.log.ends_with("\x1b[?25h")) << device.log;
  }
}

TEST(ProgramEndTest, ExitStatusIsTheErrorNumber) {
  // The status is the low byte of the error number: 0x103D gives 0x3D, which is 61.
  EXPECT_EQ(ExitStatusFor(0x1000 + kDiskFull), 61);
  EXPECT_EQ(ExitStatusFor(0x1000 + kTypeMismatch), 13);
  // A failure must never exit as a success: a low byte of 0 gives 255.
  EXPECT_EQ(ExitStatusFor(0x1000), 255);
  EXPECT_EQ(ExitStatusFor(0x9800), 255);
}

}  // namespace
}  // namespace ramparo
