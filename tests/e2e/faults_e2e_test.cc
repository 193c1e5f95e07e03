// Real faults met by a whole run: a read-only file, a file-size limit, a
// deleted working directory, a directory in the file's place, a bad limit;
// each on the console (report, key wait), with standard output in a file
// (exact bytes, no key wait) and with only standard input redirected.
// Also the run that finds no candidate sector at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/pty_screen.h"
#include "e2e/expected_output.h"
#include "e2e/run_process.h"
#include "universe.h"

namespace ramparo::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

constexpr char kKeyPrompt[] = "Hit any key to return to system";
/// The two numbers that name the failing place.
constexpr char kAddressPattern[] = "[0-9A-F]{4}:[0-9A-F]{4}";

/// The start-up screen as redirected bytes, with the run's own notice line.
std::string StartupBytes(const std::string& output) {
  const std::string notice = NoticeLine(output);
  EXPECT_THAT(notice, MatchesRegex("[^|]*[^ |] \\| [^ |][^|]*"));
  return std::string(kTitle) + "\r\n" + notice + "\r\n" + kDonation +
         "\r\n\r\n";
}

std::string ReportLine(const std::string& message) {
  return message + " in module RAMPARO  at address ";
}

/// `actual` is `before`, the report line of `message` with any address,
/// then `after`.
::testing::AssertionResult IsOutputWithReport(const std::string& actual,
                                              const std::string& before,
                                              const std::string& message,
                                              const std::string& after) {
  const std::string head = before + ReportLine(message);
  const std::size_t address_size = 9;
  if (actual.size() == head.size() + address_size + after.size() &&
      actual.compare(0, head.size(), head) == 0 &&
      std::regex_match(actual.substr(head.size(), address_size),
                       std::regex(kAddressPattern)) &&
      actual.compare(head.size() + address_size, std::string::npos, after) ==
          0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "output:\n" << ::testing::PrintToString(actual) << "\nwanted:\n"
         << ::testing::PrintToString(head + "XXXX:XXXX" + after);
}

/// How the standard streams are set up around the run.
enum class Form {
  kConsole,        ///< both on the terminal: report, key prompt, key wait
  kStdoutToFile,   ///< standard output into a file, input the terminal
  kStdinFromNull,  ///< input from /dev/null, output the terminal
};

const char* FormName(Form form) {
  switch (form) {
    case Form::kConsole:
      return "Console";
    case Form::kStdoutToFile:
      return "StdoutToFile";
    case Form::kStdinFromNull:
      return "StdinFromNull";
  }
  return "?";
}

/// What twdata.dat is before the run.
enum class Setup {
  kOnly106,        ///< a full universe; at midnight sector 106 is chosen
  kCut551,         ///< cut to 88,576 bytes, inside sector 551's record
  kDirectory,      ///< a directory of that name
  kGoneDirectory,  ///< nothing; the run starts in a subdirectory removed
};

/// What the run is started under.
enum class Wrap { kNone, kReadOnly, kFileSizeLimit, kDeletedDirectory };

struct FaultCase {
  const char* name;
  Setup setup;
  Wrap wrap;
  const char* timestamp;  ///< null: the real clock
  const char* limit;
  int error;
  const char* message;
  /// What the run prints after the start-up screen, before the report.
  std::vector<std::string> lines;
  std::vector<Form> forms;
  /// The line on standard error that tells the cause, as a pattern.
  const char* cause;
};

constexpr int16_t kPort106 = 700;
constexpr int16_t kPort551 = 32000;
const std::string kSector106 = SectorLine(106);
const std::string kSector551 = SectorLine(551);

const std::vector<Form> kAllForms = {Form::kConsole, Form::kStdoutToFile,
                                     Form::kStdinFromNull};

const FaultCase kFaultCases[] = {
    // The console and redirected forms are the start-up tests' own.
    {"DirectoryInThePlaceOfTheFile", Setup::kDirectory, Wrap::kNone, nullptr,
     "/F250", 75, "Path/File access error", {kOpening},
     {Form::kStdinFromNull},
     "ramparo: cannot open /.*/twdata\\.dat: Is a directory \\(EISDIR\\)"},
    {"ReadOnlyFileFailsAtTheWriteBack", Setup::kOnly106, Wrap::kReadOnly,
     kMidnight, "/F250", 75, "Path/File access error",
     {kOpening, kSector106, FighterLine(kMidnightCount, kPort106)}, kAllForms,
     "ramparo: cannot open /.*/twdata\\.dat for writing: Permission denied "
     "\\(EACCES\\); nothing was written"},
    {"FileSizeLimitRefusesTheLengthenedRecord", Setup::kCut551,
     Wrap::kFileSizeLimit, kNoon, "/F250", 61, "Disk full",
     {kOpening, kSector551, FighterLine(kNoonCount, kPort551)}, kAllForms,
     "ramparo: cannot write sector 551's record in /.*/twdata\\.dat: the "
     "write came up short, as on a full medium; sector 551's record was put "
     "back as it was"},
    {"DeletedWorkingDirectory", Setup::kGoneDirectory, Wrap::kDeletedDirectory,
     nullptr, "/F250", 68, "Device unavailable", {kOpening}, kAllForms,
     "ramparo: cannot enter .*: No such file or directory \\(ENOENT\\)"},
    {"TypeMarkTheLimitDoesNotFit", Setup::kOnly106, Wrap::kNone, kMidnight,
     "/F1.5%", 13, "Type mismatch", {kOpening, kSector106}, kAllForms,
     "ramparo: the limit '1\\.5%' does not fit its type mark: % asks for a "
     "whole number from -32768 to 32767; nothing was written"},
    {"CountBeyondSixteenBits", Setup::kOnly106, Wrap::kNone, kMidnight,
     "/F9E9", 6, "Overflow", {kOpening, kSector106}, kAllForms,
     "ramparo: the limit '9E9' drew a fighter count beyond the 16 bits of a "
     "record \\(a limit from -32768 to 32768 always fits\\); nothing was "
     "written"},
};

struct FaultRun {
  const FaultCase* fault;
  Form form;
};

/// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FaultRun& run, std::ostream* out) {
  *out << run.fault->name << " " << FormName(run.form);
}

std::vector<FaultRun> AllFaultRuns() {
  std::vector<FaultRun> runs;
  for (const FaultCase& fault : kFaultCases)
    for (Form form : fault.forms) runs.push_back({&fault, form});
  return runs;
}

class FaultE2eTest : public E2eTest,
                     public ::testing::WithParamInterface<FaultRun> {
 protected:
  fs::path DataPath() const { return scratch_.path() / "twdata.dat"; }

  /// Makes twdata.dat, or what stands in its place; false if it cannot.
  bool Prepare(const FaultCase& fault) {
    switch (fault.setup) {
      case Setup::kOnly106:
        before_ = universe::MakeBareUniverse(700);
        universe::SetSector(*before_, 764, 9, 3);  // drawn first, defended
        universe::SetSector(*before_, 106, kPort106, 0);
        break;
      case Setup::kCut551:
        before_ = universe::MakeBareUniverse(551, kCutSize);
        universe::SetSector(*before_, 551, kPort551, 0);
        break;
      case Setup::kDirectory:
        fs::create_directory(DataPath());
        return true;
      case Setup::kGoneDirectory:
        fs::create_directory(scratch_.path() / "gone");
        return true;
    }
    return universe::WriteFile(DataPath().string(), *before_);
  }

  /// Makes twdata.dat read-only for whoever runs `tool`: the mode alone
  /// binds an ordinary user; root's run becomes nobody's. Returns why the
  /// case cannot run here.
  std::optional<std::string> MakeReadOnly(Command& tool) {
    fs::permissions(DataPath(), fs::perms::owner_read |
                                    fs::perms::group_read |
                                    fs::perms::others_read);
    if (geteuid() != 0) return std::nullopt;
    return ReadyForNobody(tool, scratch_.path(), {DataPath()});
  }

  /// The command around the tool for the case's wrap.
  std::vector<std::string> CaseWrapper(const FaultCase& fault) {
    switch (fault.wrap) {
      case Wrap::kNone:
        return {};
      case Wrap::kReadOnly:
        if (geteuid() != 0) return {};
        return AsNobody();
      case Wrap::kFileSizeLimit:
        return {"/bin/sh", "-c",
                "ulimit -f " + std::to_string(kCutBlocks) + " && exec \"$@\"",
                "sh"};
      case Wrap::kDeletedDirectory:
        return {"/bin/sh", "-c", "cd gone && rmdir ../gone && exec \"$@\"",
                "sh"};
    }
    return {};
  }

  std::vector<std::string> FormWrapper(Form form) const {
    switch (form) {
      case Form::kConsole:
        return {};
      case Form::kStdoutToFile:
        return {"/bin/sh", "-c", "f=$1; shift; exec \"$@\" >\"$f\"", "sh",
                StdoutPath().string()};
      case Form::kStdinFromNull:
        return {"/bin/sh", "-c", "exec \"$@\" </dev/null", "sh"};
    }
    return {};
  }

  fs::path StdoutPath() const { return output_dir_.path() / "stdout"; }

  /// twdata.dat as the case left it before the run, if it is a file.
  std::optional<universe::Bytes> before_;
  ScratchDirectory output_dir_;
};

TEST_P(FaultE2eTest, ReportsTheFailureAndLeavesTheFileAsItWas) {
  const FaultCase& fault = *GetParam().fault;
  const Form form = GetParam().form;
  ASSERT_TRUE(Prepare(fault));
  Command tool = fault.timestamp != nullptr
                     ? RamparoAtFrozenTime({fault.limit}, fault.timestamp)
                     : Ramparo({fault.limit});
  if (fault.wrap == Wrap::kReadOnly) {
    const std::optional<std::string> cannot = MakeReadOnly(tool);
    if (cannot) GTEST_SKIP() << *cannot;
  }
  const std::vector<std::string> case_wrapper = CaseWrapper(fault);
  PtyOptions options;
  options.command = tool;
  std::vector<std::string> wrapper = FormWrapper(form);
  wrapper.insert(wrapper.end(), case_wrapper.begin(), case_wrapper.end());
  wrapper.insert(wrapper.end(), tool.wrapper.begin(), tool.wrapper.end());
  options.command.wrapper = wrapper;
  options.key_presses = {{kKeyPrompt, "x"}};
  const PtyResult result = RunInPty(options);

  EXPECT_EQ(result.status, ExitStatus::Exited(fault.error));
  EXPECT_EQ(result.keys_typed, form == Form::kConsole ? 1u : 0u);
  const Screen& screen = result.screen;
  SCOPED_TRACE(screen.Dump());
  // The cause on standard error, which is the terminal: the rows from
  // the one that begins with it to the next empty one.
  const auto cause_from = [&screen](int row) {
    std::string text;
    for (; row <= screen.rows() && !screen.RowText(row).empty(); ++row)
      text += screen.RowText(row, false);
    text.erase(text.find_last_not_of(' ') + 1);
    return std::pair{text, row};
  };
  if (form == Form::kStdoutToFile) {
    // Only the screen clears and the cause reach the terminal.
    EXPECT_FALSE(screen.Contains("RAMPARO"));
    EXPECT_FALSE(screen.Contains(kKeyPrompt));
    int first = 1;
    while (first < screen.rows() &&
           !screen.RowText(first).starts_with("ramparo: "))
      ++first;
    EXPECT_THAT(cause_from(first).first, MatchesRegex(fault.cause));
    const std::string output = ReadText(StdoutPath());
    std::string before = StartupBytes(output);
    for (const std::string& line : fault.lines) before += line + "\r\n";
    EXPECT_TRUE(IsOutputWithReport(output, before + "\r\n", fault.message,
                                   "\r\n"));
  } else {
    EXPECT_EQ(screen.RowText(1), kTitle);
    int row = 5;
    for (std::string line : fault.lines) {
      line.erase(line.find_last_not_of(' ') + 1);  // as the row reads back
      EXPECT_EQ(screen.RowText(row++), line);
    }
    EXPECT_EQ(screen.RowText(row++), "");
    EXPECT_THAT(screen.RowText(row++),
                MatchesRegex(ReportLine(fault.message) + kAddressPattern));
    // The cause stands right below the report.
    const auto [cause, after_cause] = cause_from(row);
    EXPECT_THAT(cause, MatchesRegex(fault.cause));
    row = after_cause;
    if (form == Form::kConsole) {
      EXPECT_EQ(screen.RowText(row++), "");
      EXPECT_EQ(screen.RowText(row++), kKeyPrompt);
    } else {
      EXPECT_FALSE(screen.Contains(kKeyPrompt));
    }
    EXPECT_EQ(screen.cursor_row(), row);
    EXPECT_EQ(screen.cursor_column(), 1);
  }

  switch (fault.setup) {
    case Setup::kOnly106:
    case Setup::kCut551:
      EXPECT_TRUE(universe::ReadFile(DataPath().string()) == *before_)
          << "twdata.dat changed";
      EXPECT_EQ(fs::file_size(DataPath()), before_->size());
      break;
    case Setup::kDirectory:
      EXPECT_TRUE(fs::is_directory(DataPath()));
      break;
    case Setup::kGoneDirectory:
      EXPECT_THAT(scratch_.Entries(), ::testing::IsEmpty());
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    RealFaults, FaultE2eTest, ::testing::ValuesIn(AllFaultRuns()),
    [](const ::testing::TestParamInfo<FaultRun>& param_info) {
      return std::string(param_info.param.fault->name) +
             FormName(param_info.param.form);
    });

/// A file that holds no record with a port and no fighters. (No file at
/// all is a failure of its own, 53.)
struct GiveUpCase {
  const char* name;
  universe::Bytes file;
  /// Why, beside the classic screen, when no sector has a port.
  const char* stderr_text;
};

void PrintTo(const GiveUpCase& c, std::ostream* out) { *out << c.name; }

class GiveUpE2eTest : public E2eTest,
                      public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(GiveUpE2eTest, GivesUpAfterTheOpeningLineAndWritesNothing) {
  const fs::path data_path = scratch_.path() / "twdata.dat";
  ASSERT_TRUE(universe::WriteFile(data_path.string(), GetParam().file));
  ScratchDirectory output_dir;
  // Every sector is met within some thousands of draws; a run that does
  // not give up is killed at the command's timeout and fails on its status.
  const ProcessResult result = RunRedirected(Ramparo({"/F250"}), output_dir.path());
  const std::string& output = result.stdout_bytes;

  EXPECT_EQ(result.status, ExitStatus::Exited(1));
  EXPECT_EQ(output,
            StartupBytes(output) + kOpening + "\r\n" + kNoSector + "\r\n");
  EXPECT_EQ(scratch_.Entries(), std::vector<std::string>{"twdata.dat"});
  EXPECT_TRUE(universe::ReadFile(data_path.string()) == GetParam().file);
  EXPECT_EQ(result.stderr_bytes, GetParam().stderr_text);
}

/// A universe whose one port already has fighters: no sector qualifies,
/// and the file holds nothing odd to tell.
universe::Bytes OnePortDefended(uint32_t seed) {
  universe::Bytes data = universe::MakeBareUniverse(seed);
  universe::SetSector(data, 500, 12, 40);
  return data;
}

INSTANTIATE_TEST_SUITE_P(
    NoCandidate, GiveUpE2eTest,
    ::testing::Values(
        GiveUpCase{"EmptyFile", universe::Bytes{},
                   "ramparo: twdata.dat is 0 bytes, too short to hold any "
                   "sector's record; is it the game's data file?\n"},
        GiveUpCase{"EndsBeforeSectorOne", universe::MakeBareUniverse(1, 19151),
                   "ramparo: twdata.dat is 19,151 bytes, too short to hold any "
                   "sector's record; is it the game's data file?\n"},
        GiveUpCase{"HundredsOfBytes", universe::Bytes(500, 0),
                   "ramparo: twdata.dat is 500 bytes, too short to hold any "
                   "sector's record; is it the game's data file?\n"},
        GiveUpCase{"AThousandBytes", universe::Bytes(1000, 0),
                   "ramparo: twdata.dat is 1,000 bytes, too short to hold any "
                   "sector's record; is it the game's data file?\n"},
        // One byte short of sector 1's record.
        GiveUpCase{"EndsOneByteShortOfSectorOnesRecord",
                   universe::MakeBareUniverse(2, 19277),
                   "ramparo: twdata.dat is 19,277 bytes, too short to hold any "
                   "sector's record; is it the game's data file?\n"},
        // Sector 1's record whole, and no port in it or after it.
        GiveUpCase{"EndsWhereSectorOneEnds",
                   universe::MakeBareUniverse(2, 19278),
                   "ramparo: no sector of twdata.dat has a port\n"},
        GiveUpCase{"NoPortAnywhere", universe::MakeBareUniverse(3),
                   "ramparo: no sector of twdata.dat has a port\n"},
        GiveUpCase{"OnlyPortDefended", OnePortDefended(3), ""},
        // Fewer than no fighters are fighters all the same.
        GiveUpCase{"OnlyPortHasANegativeFighterCount",
                   [] {
                     universe::Bytes data = universe::MakeBareUniverse(4);
                     universe::SetSector(data, 500, 12, -5);
                     return data;
                   }(),
                   ""}),
    [](const ::testing::TestParamInfo<GiveUpCase>& param_info) {
      return std::string(param_info.param.name);
    });

class GiveUpOnTerminalE2eTest : public E2eTest {};

TEST_F(GiveUpOnTerminalE2eTest, GiveUpLineIsLightRed) {
  ASSERT_TRUE(universe::WriteFile((scratch_.path() / "twdata.dat").string(),
                                  OnePortDefended(3)));
  PtyOptions options;
  options.command = Ramparo({"/F250"});
  const PtyResult result = RunInPty(options);
  EXPECT_EQ(result.status, ExitStatus::Exited(1));
  const Screen& screen = result.screen;
  SCOPED_TRACE(screen.Dump());
  EXPECT_EQ(screen.RowText(5), kOpening);
  EXPECT_EQ(screen.RowText(6), kNoSector);
  for (int column = 1; column <= static_cast<int>(sizeof kNoSector) - 1;
       ++column) {
    const ScreenCell cell = screen.Cell(6, column);
    EXPECT_EQ(cell.foreground.pc(), 12) << "column " << column;
    EXPECT_FALSE(cell.blink) << "column " << column;
  }
  EXPECT_EQ(screen.cursor_row(), 7);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_THAT(result.output, Not(HasSubstr(kKeyPrompt)));
}

}  // namespace
}  // namespace ramparo::e2e
