// Names that hold any byte, on the real binary: a folder whose name would
// act on a terminal or forge a line in a log is printed quoted on standard
// error, on standard output and on a terminal; --json carries it in one
// line that jq reads back to the same bytes; and the journal names it so
// that the undo finds it again, after jq rewrote it or in the unnumbered
// format.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/expected_output.h"
#include "e2e/json_value.h"
#include "e2e/pty_screen.h"
#include "e2e/real_faults.h"
#include "e2e/run_process.h"
#include "universe.h"

namespace ramparo::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

bool HaveJq() { return system("jq --version >/dev/null 2>&1") == 0; }

/// A line of the tool's without its member `key`, whose value holds no
/// comma.
std::string WithoutMember(std::string line, const std::string& key) {
  const std::size_t at = line.find("\"" + key + "\":");
  if (at != std::string::npos) line.erase(at, line.find(',', at) + 1 - at);
  return line;
}

struct NameCase {
  const char* name;
  /// The folder's name, in bytes.
  std::string folder;
  /// The folder's name between $' and ' in a message; "" when a path
  /// with it prints as it is.
  std::string quoted;
  /// Whether it is UTF-8, which jq reads back as it is; jq reads a byte
  /// that is no UTF-8 as U+FFFD.
  bool utf8;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

const NameCase kNameCases[] = {
    // Sets the window title, clears the screen and goes back to column 1.
    {"TitleClearAndReturn", "game\x1b]0;OWNED\a\x1b[2J\rX",
     "game\\033]0;OWNED\\a\\033[2J\\rX", true},
    {"LineEnd", "a\nb", "a\\nb", true},
    {"Del", "a\x7f", "a\\177", true},
    // A one-byte CSI to a terminal that reads bytes as Latin-1.
    {"C1ByteAlone", "a\2332J", "a\\2332J", false},
    {"C1InUtf8", "a\302\2332J", "a\\302\\2332J", true},
    {"InvalidUtf8", "caf\xe9", "caf\\351", false},
    {"Cafe", "caf\xc3\xa9", "", true},
    {"Han", "\xe4\xb8\xad", "", true},
};

class NamesE2eTest : public E2eTest,
                     public ::testing::WithParamInterface<NameCase> {
 protected:
  void SetUp() override {
    folder_ = fs::canonical(scratch_.path()).string() + "/" + GetParam().folder;
    ASSERT_TRUE(fs::create_directory(folder_));
    ASSERT_TRUE(universe::WriteFile(folder_ + "/twdata.dat", kData));
  }

  /// The folder's `tail` ("/twdata.dat") as a message prints it.
  std::string Printed(const std::string& tail) const {
    const NameCase& c = GetParam();
    const std::string parent = fs::canonical(scratch_.path()).string() + "/";
    if (c.quoted.empty()) return folder_ + tail;
    return "$'" + parent + c.quoted + tail + "'";
  }

  std::string Journal() const { return folder_ + "/changes.log"; }

  ProcessResult Run(std::vector<std::string> arguments) {
    return RunRedirected(RamparoAtFrozenTime(std::move(arguments)),
                         output_.path());
  }

  /// What `jq -j FILTER` reads from `json`.
  std::string Jq(const std::string& filter, const std::string& json) {
    const fs::path file = output_.path() / "json";
    WriteText(file, json);
    ProcessOptions options;
    options.command.argv = {"jq", "-j", filter, file.string()};
    const ProcessResult result = RunProcess(options);
    EXPECT_EQ(result.status, ExitStatus::Exited(0)) << result.stderr_bytes;
    return result.stdout_bytes;
  }

  /// Checks that `stdout_bytes` is one JSON line and that `filter` reads
  /// `bytes` back from it, where jq can.
  void ExpectJsonLine(const std::string& stdout_bytes,
                      const std::string& filter, const std::string& bytes) {
    EXPECT_EQ(std::count(stdout_bytes.begin(), stdout_bytes.end(), '\n'), 1)
        << stdout_bytes;
    ASSERT_TRUE(ParseJson(stdout_bytes)) << stdout_bytes;
    const std::string read = Jq(filter, stdout_bytes);
    if (GetParam().utf8) {
      EXPECT_EQ(read, bytes);
    }
  }

  static void WriteText(const fs::path& path, const std::string& text) {
    ASSERT_TRUE(universe::WriteFile(path.string(),
                                    universe::Bytes(text.begin(), text.end())));
  }

  const universe::Bytes kData = universe::MakeSampleUniverse(19);
  std::string folder_;
  ScratchDirectory output_;
};

TEST_P(NamesE2eTest, AFailedRunNamesTheFolderQuotedOnOneLine) {
  if (!HaveJq()) GTEST_SKIP() << "jq is not installed";
  const std::string missing = folder_ + "/none";
  const ProcessResult result = Run({"-C", missing, "/F250"});
  EXPECT_EQ(result.status, ExitStatus::Exited(76));
  EXPECT_EQ(result.stderr_bytes, "ramparo: cannot enter " + Printed("/none") +
                                     ": No such file or directory (ENOENT)\n");

  const ProcessResult json = Run({"-C", missing, "--json", "/F250"});
  EXPECT_EQ(json.status, ExitStatus::Exited(76));
  ExpectJsonLine(json.stdout_bytes, ".error.cause.path", missing);
}

TEST_P(NamesE2eTest, AnUndoNamesTheFileAndTheJournalQuotedOnOneLine) {
  if (!HaveJq()) GTEST_SKIP() << "jq is not installed";
  // A line that a crash cut short, which the undo passes over and names.
  WriteText(Journal(), "{");
  const ProcessResult result =
      Run({"-C", folder_, "--undo", "--journal=" + Journal()});
  EXPECT_EQ(result.status, ExitStatus::Exited(1));
  EXPECT_EQ(result.stdout_bytes, "Nothing to undo for " +
                                     Printed("/twdata.dat") + " in " +
                                     Printed("/changes.log") + ".\r\n");
  EXPECT_EQ(result.stderr_bytes,
            "ramparo: passed over line 1 of the journal " +
                Printed("/changes.log") +
                ": a crash cut it short, before any change it could name was "
                "made\n");

  const ProcessResult json =
      Run({"-C", folder_, "--undo", "--json", "--journal=" + Journal()});
  EXPECT_EQ(json.status, ExitStatus::Exited(1));
  ExpectJsonLine(json.stdout_bytes, ".file", folder_ + "/twdata.dat");
}

TEST_P(NamesE2eTest, TheJournalsRefusalsNameItQuoted) {
  const std::string journal = Printed("/changes.log");
  const ProcessResult missing =
      Run({"-C", folder_, "--undo", "--journal=" + Journal()});
  EXPECT_EQ(missing.status, ExitStatus::Exited(1));
  EXPECT_EQ(
      missing.stdout_bytes,
      "The journal " + journal + " does not exist; nothing was undone.\r\n");

  WriteText(Journal(), "hello\n");
  const ProcessResult damaged =
      Run({"-C", folder_, "--undo", "--journal=" + Journal()});
  EXPECT_EQ(damaged.status, ExitStatus::Exited(75));
  const std::string damage = "ine 1 of the journal " + journal +
                             " is not a journal entry: it is not a JSON "
                             "object; ";
  EXPECT_THAT(damaged.stdout_bytes,
              StartsWith("L" + damage +
                         "mend or remove line 1, then undo "
                         "again.\r\n"));
  EXPECT_EQ(damaged.stderr_bytes,
            "ramparo: l" + damage +
                "nothing was undone; mend or remove line 1, then undo again\n");

  WriteText(Journal(), "");
  FileLock lock(Journal(), 0, 0);
  ASSERT_TRUE(lock.held());
  const ProcessResult locked =
      Run({"-C", folder_, "--journal=" + Journal(), "--wait=0.05", "/F250"});
  EXPECT_EQ(locked.status, ExitStatus::Exited(70));
  EXPECT_EQ(locked.stderr_bytes,
            "ramparo: the journal " + journal +
                " is locked by another program; waiting up to 0.05 s\n"
                "ramparo: the journal " +
                journal +
                " is locked by another program; gave up after 0.05 s (see "
                "--wait); nothing was written\n");
}

TEST_P(NamesE2eTest, OnATerminalTheNameShowsQuotedAndActsOnNothing) {
  WriteText(Journal(), "");
  PtyOptions undo;
  undo.columns = 250;
  undo.command =
      RamparoAtFrozenTime({"-C", folder_, "--undo", "--journal=" + Journal()});
  const PtyResult undone = RunInPty(undo);
  PtyOptions run;
  run.columns = 250;
  run.command = RamparoAtFrozenTime({"-C", folder_ + "/none", "/F250"});
  run.key_presses = {{"Hit any key", " "}};
  const PtyResult failed = RunInPty(run);

  for (const PtyResult* result : {&undone, &failed}) {
    SCOPED_TRACE(result->screen.Dump());
    EXPECT_THAT(result->output, Not(HasSubstr("\x1b]")));
    for (const char* control : {"\x7f", "\x9b", "\xc2\x9b", "\a"})
      EXPECT_THAT(result->output, Not(HasSubstr(control)));
  }
  EXPECT_TRUE(
      undone.screen.Contains("Nothing to undo for " + Printed("/twdata.dat")))
      << undone.screen.Dump();
  EXPECT_TRUE(
      failed.screen.Contains("ramparo: cannot enter " + Printed("/none")))
      << failed.screen.Dump();
  // The screen the run drew is still there: nothing cleared it.
  EXPECT_TRUE(failed.screen.Contains(kTitle)) << failed.screen.Dump();
}

TEST_P(NamesE2eTest, TheJournalNamesTheFileSoThatTheUndoFindsIt) {
  ASSERT_EQ(Run({"-C", folder_, "--journal=" + Journal(), "/F250"}).status,
            ExitStatus::Exited(0));
  // Found by its path alone: the file's identity taken out of the line.
  WriteText(Journal(), WithoutMember(ReadText(Journal()), "identity"));

  const ProcessResult undone =
      Run({"-C", folder_, "--undo", "--journal=" + Journal()});
  EXPECT_EQ(undone.status, ExitStatus::Exited(0)) << undone.stdout_bytes;
  EXPECT_EQ(universe::ReadFile(folder_ + "/twdata.dat"), kData);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NamesE2eTest, ::testing::ValuesIn(kNameCases),
    [](const ::testing::TestParamInfo<NameCase>& param_info) {
      return std::string(param_info.param.name);
    });

/// How another writer wrote a run's line anew.
struct RewriteCase {
  const char* name;
  std::string folder;
  /// jq's options and filter; none: in the unnumbered format.
  std::vector<std::string> jq;
};

void PrintTo(const RewriteCase& c, std::ostream* out) { *out << c.name; }

/// The line in the unnumbered format: no "line" and no "identity",
/// and every byte above ASCII as its own \u00XX.
std::string InTheUnnumberedFormat(const std::string& line) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  for (const char c : WithoutMember(WithoutMember(line, "line"), "identity")) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      escaped += c;
    } else {
      escaped += "\\u00";
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 15];
    }
  }
  return escaped;
}

const RewriteCase kRewriteCases[] = {
    {"CafeByJq", "caf\xc3\xa9", {"-c", "del(.identity)"}},
    {"CafeByJqInAscii", "caf\xc3\xa9", {"-c", "-a", "del(.identity)"}},
    {"HanByJqInAscii", "\xe4\xb8\xad", {"-c", "-a", "del(.identity)"}},
    {"C1ByJq", "a\xc2\x9b", {"-c", "del(.identity)"}},
    {"CafeInTheUnnumberedFormat", "caf\xc3\xa9", {}},
    {"HanInTheUnnumberedFormat", "\xe4\xb8\xad", {}},
};

class RewrittenJournalE2eTest
    : public E2eTest,
      public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(RewrittenJournalE2eTest, StillUndoesItsChange) {
  const RewriteCase& c = GetParam();
  if (!c.jq.empty() && !HaveJq()) GTEST_SKIP() << "jq is not installed";
  const std::string folder =
      fs::canonical(scratch_.path()).string() + "/" + c.folder;
  ASSERT_TRUE(fs::create_directory(folder));
  const universe::Bytes data = universe::MakeSampleUniverse(19);
  ASSERT_TRUE(universe::WriteFile(folder + "/twdata.dat", data));
  ScratchDirectory logs;
  const std::string journal = (logs.path() / "changes.log").string();
  const std::string journal_option = "--journal=" + journal;
  ASSERT_EQ(RunRedirected(
                RamparoAtFrozenTime({"-C", folder, journal_option, "/F250"}),
                logs.path())
                .status,
            ExitStatus::Exited(0));

  std::string line = ReadText(journal);
  if (c.jq.empty()) {
    line = InTheUnnumberedFormat(line);
  } else {
    ProcessOptions jq;
    jq.command.argv = {"jq"};
    jq.command.argv.insert(jq.command.argv.end(), c.jq.begin(), c.jq.end());
    jq.command.argv.push_back(journal);
    const ProcessResult rewritten = RunProcess(jq);
    ASSERT_EQ(rewritten.status, ExitStatus::Exited(0))
        << rewritten.stderr_bytes;
    line = rewritten.stdout_bytes;
  }
  ASSERT_THAT(line, Not(HasSubstr("identity")));
  const universe::Bytes text(line.begin(), line.end());
  ASSERT_TRUE(universe::WriteFile(journal, text));

  const ProcessResult undone = RunRedirected(
      RamparoAtFrozenTime({"-C", folder, "--undo", journal_option}),
      logs.path());
  EXPECT_EQ(undone.status, ExitStatus::Exited(0))
      << line << undone.stdout_bytes << undone.stderr_bytes;
  EXPECT_EQ(universe::ReadFile(folder + "/twdata.dat"), data);
}

INSTANTIATE_TEST_SUITE_P(
    Rewrites, RewrittenJournalE2eTest, ::testing::ValuesIn(kRewriteCases),
    [](const ::testing::TestParamInfo<RewriteCase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace ramparo::e2e
