// What another user could make of the folders on a run's paths, of a
// file's hard links, of twdata.dat's name in other letter cases and of the
// kernel's own files: every folder on the way to twdata.dat and to the
// journal is walked under the link rule, and nothing outside the intended
// files changes, however the other user swaps a folder for a link.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/expected_output.h"
#include "e2e/json_value.h"
#include "e2e/run_process.h"
#include "universe.h"

namespace ramparo::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

/// The uid and gid of nobody, who plays the game's user "tw" here.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

constexpr fs::perms kOpen = fs::perms::owner_all | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec;

/// The words for a link in nobody's folder on the way to a last name.
std::string ThroughNobodysLink(const fs::path& link) {
  return "reached through " + link.string() +
         ", a symbolic link in a folder that the user 'nobody' can write; it "
         "is not followed (run ramparo as 'nobody', or replace the link with "
         "the folder)";
}

/// A machine of two users: root runs the tool; nobody owns `srv`, the
/// game's tree, and can put links in it. `secret` and its twdata.dat and
/// logs are root's alone: what a link of nobody's would aim the run at.
class OtherUsersPathE2eTest : public E2eTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a folder another user's";
    fs::permissions(scratch_.path(), kOpen);
    srv_ = fs::canonical(scratch_.path()) / "srv";
    fs::create_directory(srv_);
    ASSERT_EQ(chown(srv_.c_str(), kNobody, kNogroup), 0);
    secret_ = fs::canonical(secret_folder_.path());
    fs::create_directory(secret_ / "logs");
    ASSERT_TRUE(universe::WriteFile(SecretData().string(), secret_bytes_));
    ASSERT_TRUE(universe::WriteFile((secret_ / "logs" / "changes.log").string(),
                                    {}));
  }

  fs::path SecretData() const { return secret_ / "twdata.dat"; }

  /// A link at `link` to `target`, made as nobody would make it.
  void PlantLink(const fs::path& target, const fs::path& link) const {
    fs::create_symlink(target, link);
    ASSERT_EQ(lchown(link.c_str(), kNobody, kNogroup), 0);
  }

  ProcessResult Run(const std::vector<std::string>& arguments) {
    return RunRedirected(RamparoAtFrozenTime(arguments, kMidnight),
                         output_.path());
  }

  /// Nothing of root's alone changed, and no journal was made there.
  void ExpectSecretUntouched() const {
    EXPECT_EQ(Differences(universe::ReadFile(SecretData().string()),
                          secret_bytes_),
              "");
    EXPECT_EQ(ReadText(secret_ / "logs" / "changes.log"), "");
    EXPECT_EQ(ScratchEntries(secret_ / "logs"),
              std::vector<std::string>{"changes.log"});
    EXPECT_EQ(ScratchEntries(secret_),
              (std::vector<std::string>{"logs", "twdata.dat"}));
  }

  static std::vector<std::string> ScratchEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  const universe::Bytes secret_bytes_ = universe::MakeSampleUniverse(23);
  const universe::Bytes game_bytes_ = universe::MakeSampleUniverse(19);
  ScratchDirectory secret_folder_;
  ScratchDirectory output_;
  fs::path srv_;
  fs::path secret_;
};

/// A folder of root's own in nobody's folder is swapped for a link, and a
/// journal folder still to be made is a link: neither is followed, in a
/// run, a dry run, a survey or an undo.
TEST_F(OtherUsersPathE2eTest, AFolderOnTheWaySwappedForALinkIsNotFollowed) {
  const fs::path game = srv_ / "game";
  PlantLink(secret_, game);
  const fs::path logs = srv_ / "logs";
  PlantLink(secret_ / "logs", logs);
  const std::string journal = "--journal=" + (logs / "changes.log").string();
  const std::string data_cause =
      "ramparo: " + (game / "twdata.dat").string() + " is " +
      ThroughNobodysLink(game) + "\n";
  const std::string journal_cause =
      "ramparo: the journal " + (logs / "changes.log").string() + " is " +
      ThroughNobodysLink(logs) + "\n";
  // The twdata.dat of a run that names only the journal: its own, beside
  // it in the current folder.
  ASSERT_TRUE(universe::WriteFile((scratch_.path() / "twdata.dat").string(),
                                  game_bytes_));
  struct Case {
    std::vector<std::string> arguments;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {{"-C", game.string(), "/F250"}, data_cause},
      {{"-C", game.string(), "--dry-run", "/F250"}, data_cause},
      {{"-C", game.string(), "--survey"}, data_cause},
      {{journal, "/F250"}, journal_cause},
      {{journal, "--dry-run", "/F250"}, journal_cause},
      {{journal, "--undo"}, journal_cause},
      // Given from the current folder, they are named from the root.
      {{"-C", "srv/game", "/F250"}, data_cause},
      {{"--journal=srv/logs/changes.log", "/F250"}, journal_cause},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    const ProcessResult result = Run(c.arguments);
    EXPECT_EQ(result.status, ExitStatus::Exited(75));
    EXPECT_EQ(result.stderr_bytes, c.cause);
    ExpectSecretUntouched();
  }
  EXPECT_EQ(Differences(universe::ReadFile(
                            (scratch_.path() / "twdata.dat").string()),
                        game_bytes_),
            "");
  // With --json the cause names the file and the link.
  const ProcessResult json = Run({"-C", game.string(), "--json", "/F250"});
  const std::optional<JsonValue> object = ParseJson(json.stdout_bytes);
  ASSERT_TRUE(object) << json.stdout_bytes;
  EXPECT_EQ((*object)["error"]["cause"]["path"].text,
            (game / "twdata.dat").string());
  EXPECT_EQ((*object)["error"]["cause"]["reason"].text,
            ThroughNobodysLink(game));
}

/// Root's own links, in root's own folder, are followed; where one leads
/// into nobody's folder, a second link there, at a folder or at the last
/// name, is not.
TEST_F(OtherUsersPathE2eTest, RootsOwnLinkIntoAnotherUsersFolderMeetsTheRuleThere) {
  ScratchDirectory trusted_folder;
  const fs::path trusted = fs::canonical(trusted_folder.path());
  // srv/game is nobody's link to root's secret folder; srv/twdata.dat is
  // nobody's link to root's secret file.
  PlantLink(secret_, srv_ / "game");
  PlantLink(SecretData(), srv_ / "twdata.dat");
  fs::create_directory(trusted / "direct");
  fs::create_symlink(srv_ / "game", trusted / "direct" / "game");
  fs::create_directory(trusted / "named");
  fs::create_symlink(srv_ / "twdata.dat", trusted / "named" / "twdata.dat");
  fs::create_symlink(srv_ / "game" / "logs", trusted / "logs");
  fs::create_directory(trusted / "via");
  fs::create_symlink(srv_ / "game" / "twdata.dat",
                     trusted / "via" / "twdata.dat");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"a folder link", {"-C", (trusted / "direct" / "game").string(), "/F250"},
       "ramparo: " + (trusted / "direct" / "game" / "twdata.dat").string() +
           " is " + ThroughNobodysLink(srv_ / "game") + "\n"},
      {"a last-name link", {"-C", (trusted / "named").string(), "/F250"},
       "ramparo: " + (trusted / "named" / "twdata.dat").string() +
           " is reached through " + (srv_ / "twdata.dat").string() +
           ", a symbolic link in a folder that the user 'nobody' can write; it is not "
           "followed (run ramparo as 'nobody', or replace the link with the "
           "file)\n"},
      {"a last-name link through a folder link",
       {"-C", (trusted / "via").string(), "/F250"},
       "ramparo: " + (trusted / "via" / "twdata.dat").string() + " is " +
           ThroughNobodysLink(srv_ / "game") + "\n"},
      {"a journal folder link",
       {"-C", secret_.string(),
        "--journal=" + (trusted / "logs" / "changes.log").string(), "/F250"},
       "ramparo: the journal " + (trusted / "logs" / "changes.log").string() +
           " is " + ThroughNobodysLink(srv_ / "game") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = Run(c.arguments);
    EXPECT_EQ(result.status, ExitStatus::Exited(75));
    EXPECT_EQ(result.stderr_bytes, c.cause);
    ExpectSecretUntouched();
  }
  // Root's links alone, through root's folders, lead where they lead.
  fs::create_symlink(secret_, trusted / "own");
  const ProcessResult followed =
      Run({"-C", (trusted / "own").string(), "--dry-run", "/F250"});
  EXPECT_EQ(followed.status, ExitStatus::Exited(0)) << followed.stderr_bytes;
  ExpectSecretUntouched();
}

/// A file with a second name in nobody's folder may be nobody's link to a
/// file of root's: refused, unless it is nobody's own file. Root makes the
/// link here as nobody could where fs.protected_hardlinks is 0: the kernel
/// setting need not change.
TEST_F(OtherUsersPathE2eTest, AFileOfTwoHardLinksInAnotherUsersFolderIsNotTrusted) {
  ASSERT_EQ(link(SecretData().c_str(), (srv_ / "twdata.dat").c_str()), 0);
  ASSERT_EQ(link((secret_ / "logs" / "changes.log").c_str(),
                 (srv_ / "changes.log").c_str()),
            0);
  const std::string data_cause =
      "ramparo: " + (srv_ / "twdata.dat").string() +
      " has 2 hard links in a folder that the user 'nobody' can write; it "
      "is not trusted (another user could have linked it to a file of someone "
      "else's; give the file a single name)\n";
  const std::string journal = "--journal=" + (srv_ / "changes.log").string();
  ASSERT_TRUE(universe::WriteFile((scratch_.path() / "twdata.dat").string(),
                                  game_bytes_));
  struct Case {
    std::vector<std::string> arguments;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {{"-C", srv_.string(), "/F250"}, data_cause},
      {{"-C", srv_.string(), "--dry-run", "/F250"}, data_cause},
      // Not read either: the first open judges the links.
      {{"-C", srv_.string(), "--survey"}, data_cause},
      {{"-C", srv_.string(), "--survey", "--sector=5"}, data_cause},
      {{journal, "/F250"},
       "ramparo: the journal " + (srv_ / "changes.log").string() +
           " has 2 hard links in a folder that the user 'nobody' can "
           "write; it is not trusted (another user could have linked it to a file of someone "
           "else's; give the file a single name)\n"},
      {{journal, "--dry-run", "/F250"}, ""},
      {{journal, "--undo"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    const ProcessResult result = Run(c.arguments);
    EXPECT_EQ(result.status, ExitStatus::Exited(75));
    if (!c.cause.empty()) {
      EXPECT_EQ(result.stderr_bytes, c.cause);
    } else {
      EXPECT_THAT(result.stderr_bytes, HasSubstr(" has 2 hard links in a "
                                                 "folder that the user "
                                                 "'nobody' can write; it is "
                                                 "not trusted"));
    }
    ExpectSecretUntouched();
  }
  EXPECT_EQ(Differences(universe::ReadFile(
                            (scratch_.path() / "twdata.dat").string()),
                        game_bytes_),
            "");
  // Reached through root's own link in root's own folder: the folder that
  // counts is the one that holds the file.
  ScratchDirectory trusted;
  fs::create_symlink(srv_ / "twdata.dat", trusted.path() / "twdata.dat");
  const ProcessResult linked =
      Run({"-C", trusted.path().string(), "--dry-run", "/F250"});
  EXPECT_EQ(linked.status, ExitStatus::Exited(75));
  EXPECT_EQ(linked.stderr_bytes, data_cause);
  ExpectSecretUntouched();
  // nobody's own file of two names is nobody's to write anyway.
  ASSERT_EQ(unlink((srv_ / "twdata.dat").c_str()), 0);
  ASSERT_TRUE(universe::WriteFile((srv_ / "twdata.dat").string(), game_bytes_));
  ASSERT_EQ(chown((srv_ / "twdata.dat").c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(link((srv_ / "twdata.dat").c_str(), (srv_ / "copy.dat").c_str()),
            0);
  const ProcessResult own = Run({"-C", srv_.string(), "--dry-run", "/F250"});
  EXPECT_EQ(own.status, ExitStatus::Exited(0)) << own.stderr_bytes;
}

/// The race: nobody swaps root's folder srv/game for a link to root's
/// secret folder and back, and srv/logs likewise, as fast as it can, while
/// root runs the tool hundreds of times. Each run changes the real game's
/// twdata.dat or refuses; no byte of root's secret files ever changes, and
/// no journal is ever made among them.
TEST_F(OtherUsersPathE2eTest, FoldersSwappedForLinksDuringRunsNeverSteerAWrite) {
  const fs::path game = srv_ / "game";
  const fs::path logs = srv_ / "logs";
  fs::create_directory(game);
  fs::create_directory(logs);
  ASSERT_TRUE(universe::WriteFile((game / "twdata.dat").string(), game_bytes_));
  PlantLink(secret_, srv_ / "game.link");
  PlantLink(secret_ / "logs", srv_ / "logs.link");
  const pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kNogroup, kNogroup, kNogroup) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0)
      _exit(100);
    const std::string dir = srv_.string();
    for (;;) {
      for (const char* name : {"game", "logs"}) {
        const std::string real = dir + "/" + name;
        const std::string kept = real + ".real";
        const std::string link = real + ".link";
        // The folder out, the link in; then back.
        rename(real.c_str(), kept.c_str());
        rename(link.c_str(), real.c_str());
        rename(real.c_str(), link.c_str());
        rename(kept.c_str(), real.c_str());
      }
    }
  }
  // Runs and undos in turn, so that the universe never runs out of
  // sectors to defend.
  int placed = 0;
  int undone = 0;
  int refused = 0;
  for (int run = 0; run < 300; ++run) {
    const bool undo = run % 2 == 1;
    const ProcessResult result =
        Run({"-C", game.string(),
             "--journal=" + (logs / "changes.log").string(),
             undo ? "--undo" : "/F250"});
    ASSERT_EQ(result.status.kind, ExitStatus::Kind::kExited);
    if (result.status.value == 0) {
      ++(undo ? undone : placed);
    } else if (result.status.value == 1) {
      // Nothing to undo, where the run before it was refused.
      EXPECT_TRUE(undo) << result.stdout_bytes;
    } else {
      // Refused, or a folder was away at that instant: told either way.
      ++refused;
      EXPECT_NE(result.stderr_bytes, "")
          << result.status.value << result.stdout_bytes;
    }
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  ExpectSecretUntouched();
  RecordProperty("placed", placed);
  RecordProperty("undone", undone);
  RecordProperty("refused", refused);
  // The real game's file holds the runs' own changes alone, one record
  // each at most, and the real journal a line for each run and undo that
  // changed a record.
  const auto real = [&](const fs::path& folder) {
    return fs::is_directory(fs::symlink_status(folder))
               ? folder
               : fs::path(folder.string() + ".real");
  };
  const universe::Bytes after =
      universe::ReadFile((real(game) / "twdata.dat").string());
  ASSERT_EQ(after.size(), game_bytes_.size());
  int records = 0;
  std::size_t last = 0;
  for (std::size_t at = 0; at < after.size(); ++at) {
    if (after[at] == game_bytes_[at]) continue;
    if (records == 0 || at >= last + 126) ++records;
    last = at;
  }
  EXPECT_LE(records, placed);
  const std::string lines = ReadText(real(logs) / "changes.log");
  const auto count = std::count(lines.begin(), lines.end(), '\n');
  EXPECT_GE(count, placed);
  EXPECT_LE(count, placed + undone);
  // Each line names the file that was written: the held folder's, never
  // the one a link named at that instant.
  EXPECT_THAT(lines, ::testing::Not(HasSubstr(secret_.string())));
}

/// A journal named twdata.dat in any letter case in twdata.dat's folder
/// would be taken for the game's file by the next run: refused with 2,
/// there or not, before anything is made. A folder holding twdata.dat in
/// two letter cases is refused with 75, naming both.
TEST(LetterCaseE2eTest, TwdataDatInAnotherCaseIsNeverTheJournalNorChosenAmongMany) {
  class Fixture : public E2eTest {
   public:
    void TestBody() override {}
    using E2eTest::RamparoAtFrozenTime;
    using E2eTest::scratch_;
  } fixture;
  ScratchDirectory output;
  const fs::path folder = fs::canonical(fixture.scratch_.path());
  const universe::Bytes before = universe::MakeSampleUniverse(19);
  ASSERT_TRUE(universe::WriteFile((folder / "Twdata.Dat").string(), before));
  for (const char* name : {"twdata.dat", "TWDATA.DAT", "Twdata.Dat"}) {
    for (const std::vector<std::string>& mode :
         std::vector<std::vector<std::string>>{
             {"/F250"}, {"--dry-run", "/F250"}, {"--undo"}}) {
      std::vector<std::string> arguments = mode;
      arguments.push_back(std::string("--journal=") + name);
      SCOPED_TRACE(std::string(name) + " " + mode[0]);
      const ProcessResult result =
          RunRedirected(fixture.RamparoAtFrozenTime(arguments), output.path());
      EXPECT_EQ(result.status, ExitStatus::Exited(2));
      // The game's own name is the game's file itself.
      EXPECT_EQ(result.stderr_bytes,
                "ramparo: the journal " + (folder / name).string() +
                    (std::string(name) == "Twdata.Dat"
                         ? " is twdata.dat itself; give the journal a file of "
                           "its own"
                         : " is twdata.dat in another letter case, in the "
                           "game's folder; give the journal a name of its "
                           "own") +
                    "\nTry 'ramparo --help'.\n");
      EXPECT_EQ(Differences(universe::ReadFile((folder / "Twdata.Dat").string()),
                            before),
                "");
    }
  }
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Twdata.Dat"});

  ASSERT_TRUE(universe::WriteFile((folder / "TWDATA.DAT").string(), before));
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{
           {"/F250"}, {"--dry-run", "/F250"}, {"--survey"}}) {
    SCOPED_TRACE(arguments[0]);
    const ProcessResult result =
        RunRedirected(fixture.RamparoAtFrozenTime(arguments), output.path());
    EXPECT_EQ(result.status, ExitStatus::Exited(75));
    EXPECT_EQ(result.stderr_bytes,
              "ramparo: " + folder.string() +
                  " holds TWDATA.DAT and Twdata.Dat, each twdata.dat in "
                  "another letter case; rename all but the game's\n");
    for (const char* name : {"Twdata.Dat", "TWDATA.DAT"})
      EXPECT_EQ(Differences(universe::ReadFile((folder / name).string()), before),
                "");
  }
}

/// A file number given again: A's twdata.dat is changed and removed, and
/// the copy made next in B gets its number. B's undo does not take A's
/// change for its own: the birth times differ.
TEST(ReusedFileNumberE2eTest, AnUndoTellsANewFileOfAnOldNumberApart) {
  class Fixture : public E2eTest {
   public:
    void TestBody() override {}
    using E2eTest::RamparoAtFrozenTime;
    using E2eTest::scratch_;
  } fixture;
  ScratchDirectory output;
  const fs::path top = fs::canonical(fixture.scratch_.path());
  fs::create_directory(top / "A");
  fs::create_directory(top / "B");
  const universe::Bytes sample = universe::MakeSampleUniverse(19);
  ASSERT_TRUE(universe::WriteFile((top / "A" / "twdata.dat").string(), sample));
  const std::string journal = "--journal=" + (top / "j.log").string();
  ASSERT_EQ(RunRedirected(fixture.RamparoAtFrozenTime(
                              {"-C", (top / "A").string(), journal, "/F250"}),
                          output.path())
                .status,
            ExitStatus::Exited(0));
  struct stat a {};
  ASSERT_EQ(stat((top / "A" / "twdata.dat").c_str(), &a), 0);
  const universe::Bytes changed =
      universe::ReadFile((top / "A" / "twdata.dat").string());
  ASSERT_EQ(unlink((top / "A" / "twdata.dat").c_str()), 0);
  // B's file holds A's changed bytes, so that the record is as A's line's
  // "after" says: only the identity can tell the files apart.
  // Made beside where A's was, where a file system gives a freed number
  // again soonest, then moved.
  ASSERT_TRUE(universe::WriteFile((top / "A" / "copy.tmp").string(), changed));
  fs::rename(top / "A" / "copy.tmp", top / "B" / "twdata.dat");
  struct stat b {};
  ASSERT_EQ(stat((top / "B" / "twdata.dat").c_str(), &b), 0);
  if (a.st_ino != b.st_ino || a.st_dev != b.st_dev)
    GTEST_SKIP() << "the file system gave the new file a number of its own";
  struct statx birth {};
  if (statx(AT_FDCWD, (top / "B" / "twdata.dat").c_str(), 0, STATX_BTIME,
            &birth) != 0 ||
      (birth.stx_mask & STATX_BTIME) == 0)
    GTEST_SKIP() << "the file system records no birth time";
  const ProcessResult undo = RunRedirected(
      fixture.RamparoAtFrozenTime(
          {"-C", (top / "B").string(), journal, "--undo"}),
      output.path());
  EXPECT_EQ(undo.status, ExitStatus::Exited(1)) << undo.stdout_bytes;
  EXPECT_THAT(undo.stdout_bytes, HasSubstr("Nothing to undo"));
  EXPECT_EQ(Differences(universe::ReadFile((top / "B" / "twdata.dat").string()),
                        changed),
            "");
}

/// The kernel's own files read as regular files owned by root, but are
/// none: a journal there is refused before anything is written. Only dry
/// runs are tried, so that no kernel setting could change.
TEST(KernelFileE2eTest, AJournalOnProcOrSysIsNoRegularFile) {
  class Fixture : public E2eTest {
   public:
    void TestBody() override {}
    using E2eTest::RamparoAtFrozenTime;
    using E2eTest::scratch_;
  } fixture;
  ScratchDirectory output;
  ASSERT_TRUE(universe::WriteFile(
      (fixture.scratch_.path() / "twdata.dat").string(),
      universe::MakeSampleUniverse(19)));
  int tried = 0;
  for (const char* path :
       {"/proc/sys/kernel/core_pattern",
        "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    if (!fs::is_regular_file(path)) continue;
    ++tried;
    SCOPED_TRACE(path);
    const ProcessResult result = RunRedirected(
        fixture.RamparoAtFrozenTime(
            {"--dry-run", std::string("--journal=") + path, "/F250"}),
        output.path());
    EXPECT_EQ(result.status, ExitStatus::Exited(75));
    EXPECT_EQ(result.stderr_bytes, std::string("ramparo: cannot use the journal ") +
                                       path +
                                       ": it is not a regular file; nothing "
                                       "was written\n");
  }
  if (tried == 0) GTEST_SKIP() << "neither /proc nor /sys is mounted";
}

}  // namespace
}  // namespace ramparo::e2e
