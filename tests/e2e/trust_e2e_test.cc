// What another user could have made of a run's files: a symbolic link at
// twdata.dat's or the journal's name is followed only in a folder that
// nobody else may write, and a journal that someone else may write is not
// trusted; a link planted elsewhere never steers a write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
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
using ::testing::MatchesRegex;

/// The uid and gid of nobody, whom root can make the owner of a file.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

/// Where the link is planted, and by whom.
struct Planted {
  // Ends up as the last part of the test's name, where GoogleTest wants letters and digits only
  // and no two cases alike.
  const char* name;
  /// The folder's mode.
  fs::perms folder_mode;
  /// Whether the folder and the link are nobody's (only root can do that).
  bool folder_of_another;
  bool link_of_another;
  /// Whether the link is followed.
  bool followed;
  // Parentheses meant literally are escaped here. It stays empty where the link is followed, since
  // those cases never read it.
  const char* reason;  ///< after "… is ", as a pattern
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case by name instead of
// dumping the struct's bytes.
void PrintTo(const Planted& c, std::ostream* out) { *out << c.name; }

constexpr fs::perms kPrivate = fs::perms::owner_all;
constexpr fs::perms kGroupWrites =
    fs::perms::owner_all | fs::perms::group_all;
// Mode 1777, against 0700 and 0770 above.
constexpr fs::perms kSticky = fs::perms::all | fs::perms::sticky_bit;

class PlantedLinkE2eTest : public E2eTest,
                           public ::testing::WithParamInterface<Planted> {
 protected:
  /// A link at `link` to `target`, in a folder as the case says.
  std::optional<std::string> Plant(const fs::path& folder, const fs::path& link,
                                   const fs::path& target) {
    const Planted& c = GetParam();
    // Asked before anything is made. Without root only the cases with both flags false run, and
    // the other three are skipped.
    if ((c.folder_of_another || c.link_of_another) && geteuid() != 0)
      return std::string("only root can make a file another user's");
    fs::create_directories(folder);
    // Made while the folder is still the runner's and has its first mode; owner and mode change
    // only after that.
    fs::create_symlink(target, link);
    // lchown changes the link itself, where chown would go through it and give away the target.
    if (c.link_of_another && lchown(link.c_str(), kNobody, kNogroup) != 0)
      return std::string("lchown failed");
    if (c.folder_of_another && chown(folder.c_str(), kNobody, kNogroup) != 0)
      return std::string("chown failed");
    // Sets the mode outright, because the one create_directories gave depends on the umask.
    fs::permissions(folder, c.folder_mode);
    // Nothing returned means the link is planted; a string is the reason to skip the test.
    return std::nullopt;
  }

  // Holds the file the links lead to, apart from the folder they are planted in, so that a write
  // through a link shows up here.
  ScratchDirectory secret_;
  ScratchDirectory output_;
};

TEST_P(PlantedLinkE2eTest, ALinkIsFollowedOnlyWhereNobodyElseCouldHaveMadeIt) {
  const Planted& c = GetParam();
  // The file the link leads to: one of the runner's own, elsewhere.
  const fs::path target = secret_.path() / "file.bin";
  const universe::Bytes secret = universe::MakeSampleUniverse(19);
  ASSERT_TRUE(universe::WriteFile(target.string(), secret));
  const fs::path game = scratch_.path() / "game";
  // GTEST_SKIP returns from the function it stands in, so Plant hands its reason back and the test
  // body does the skipping.
  if (std::optional<std::string> cannot =
          Plant(game, game / "twdata.dat", target))
    GTEST_SKIP() << *cannot;
  // Only the folder is resolved. Resolving the whole path would follow the link and give the
  // target's name, while the message is expected to name the link.
  const std::string link = (fs::canonical(game) / "twdata.dat").string();
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"-C", game.string(), "/F250"},
                                             {"-C", game.string(), "--dry-run", "/F250"},
                                             {"-C", game.string(), "--survey"}}) {
    // The third argument is the first in which the three runs differ.
    SCOPED_TRACE(arguments[2]);
    const ProcessResult result =
        RunRedirected(RamparoAtFrozenTime(arguments, kMidnight), output_.path());
    // A followed link lets the run change the target, so the status alone is checked and the bytes
    // are not compared.
    if (c.followed) {
      EXPECT_EQ(result.status, ExitStatus::Exited(0)) << result.stderr_bytes;
      continue;
    }
    EXPECT_EQ(result.status, ExitStatus::Exited(75));
    // MatchesRegex has to match the whole text, so the refusal must be the only thing on standard
    // error.
    EXPECT_THAT(result.stderr_bytes,
                MatchesRegex("ramparo: " + link + " is " + c.reason + "\n"));
    EXPECT_EQ(Differences(universe::ReadFile(target.string()), secret), "");
  }
  if (!c.followed) {
    // With --json the cause says the same.
    const ProcessResult json = RunRedirected(
        RamparoAtFrozenTime({"-C", game.string(), "--json", "/F250"}, kMidnight),
        output_.path());
    const std::optional<JsonValue> object = ParseJson(json.stdout_bytes);
    // Stops the test here when the output is no JSON, before the empty optional is dereferenced
    // below.
    ASSERT_TRUE(object) << json.stdout_bytes;
    EXPECT_EQ((*object)["error"]["cause"]["path"].text, link);
    EXPECT_THAT((*object)["error"]["cause"]["reason"].text,
                MatchesRegex(c.reason));
  }
}

// The same cases with the link at the journal's name. twdata.dat is a plain file here, so a
// refusal can come only from the journal.
TEST_P(PlantedLinkE2eTest, AJournalLinkIsFollowedOnlyWhereNobodyElseCouldHaveMadeIt) {
  const Planted& c = GetParam();
  const universe::Bytes before = universe::MakeSampleUniverse(19);
  ASSERT_TRUE(universe::WriteFile((scratch_.path() / "twdata.dat").string(),
                                  before));
  const fs::path target = secret_.path() / "target.log";
  // Starts empty, so a single byte appended through the link is enough to fail the comparison
  // below.
  ASSERT_TRUE(universe::WriteFile(target.string(), {}));
  // A folder of its own inside output_, so that Plant can give it away without changing the folder
  // the runs' output goes to.
  const fs::path logs = output_.path() / "logs";
  if (std::optional<std::string> cannot =
          Plant(logs, logs / "changes.log", target))
    GTEST_SKIP() << *cannot;
  const std::string link = (fs::canonical(logs) / "changes.log").string();
  const std::string journal = "--journal=" + (logs / "changes.log").string();
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{journal, "/F250"},
                                             {journal, "--dry-run", "/F250"},
                                             {journal, "--undo"}}) {
    SCOPED_TRACE(arguments[1]);
    const ProcessResult result =
        RunRedirected(RamparoAtFrozenTime(arguments, kMidnight), output_.path());
    if (c.followed) {
      // The three runs need not end alike, so it is enough that each exits by itself with
      // something other than the refusal's 75. Without the check of the kind, a killed run could
      // pass.
      EXPECT_EQ(result.status.kind, ExitStatus::Kind::kExited);
      EXPECT_NE(result.status.value, 75) << result.stderr_bytes;
      continue;
    }
    EXPECT_EQ(result.status, ExitStatus::Exited(75));
    EXPECT_THAT(result.stderr_bytes,
                MatchesRegex("ramparo: the journal " + link + " is " +
                             c.reason + "\n"));
    EXPECT_EQ(ReadText(target), "");
    // The refusal has to come before the data file is changed, or a change would stand with no
    // journal line to undo it by.
    EXPECT_EQ(Differences(universe::ReadFile(
                              (scratch_.path() / "twdata.dat").string()),
                          before),
              "");
  }
}

// The values after the mode are folder of another, link of another, and followed. The three sticky
// cases share mode 1777 and differ only in ownership: both the runner's is followed, while either
// one being nobody's is refused, each with its own reason. The group is matched as '[^ ]+' because
// its name depends on who runs the test.
INSTANTIATE_TEST_SUITE_P(
    Folders, PlantedLinkE2eTest,
    ::testing::Values(
        Planted{"InAFolderOfTheRunnersOwn", kPrivate, false, false, true, ""},
        Planted{"InAFolderOfAnotherUser", kPrivate | fs::perms::others_read |
                                              fs::perms::others_exec,
                true, true, false,
                "a symbolic link in a folder that the user 'nobody' can write; "
                "it is not followed \\(run ramparo as 'nobody', or replace the "
                "link with the file\\)"},
        Planted{"InAFolderItsGroupMayWrite", kGroupWrites, false, false, false,
                "a symbolic link in a folder that the group '[^ ]+' can write; "
                "it is not followed \\(chmod go-w the folder, or replace the "
                "link with the file\\)"},
        // /tmp's kind: anyone may add to it, only an entry's owner remove it.
        Planted{"OfTheRunnersOwnInAStickyFolder", kSticky, false, false, true,
                ""},
        Planted{"InAStickyFolderOfAnotherUser", kSticky, true, false, false,
                "a symbolic link in a folder that the user 'nobody' can write; "
                "it is not followed \\(run ramparo as 'nobody', or replace the "
                "link with the file\\)"},
        Planted{"OfAnotherUserInAStickyFolder", kSticky, false, true, false,
                "a symbolic link in a folder that any user can write, made by "
                "another user; it is not followed \\(replace the link with "
                "the file\\)"}),
    [](const ::testing::TestParamInfo<Planted>& param_info) {
      return std::string(param_info.param.name);
    });

class JournalTrustE2eTest : public E2eTest {
 protected:
  fs::path JournalPath() const { return logs_.path() / "changes.log"; }
  // Puts the journal option last, so the caller's first argument stays in front.
  ProcessResult Run(std::vector<std::string> arguments) {
    arguments.push_back("--journal=" + JournalPath().string());
    return RunRedirected(RamparoAtFrozenTime(arguments, kMidnight),
                         output_.path());
  }
  ScratchDirectory logs_;
  ScratchDirectory output_;
};

TEST_F(JournalTrustE2eTest, ANewJournalIsTheRunnersAloneAndOneOthersMayWriteIsRefused) {
  const universe::Bytes before = universe::MakeSampleUniverse(19);
  ASSERT_TRUE(universe::WriteFile((scratch_.path() / "twdata.dat").string(),
                                  before));
  // Made for no one else to read, lock or write, whatever the umask: with
  // none at all, the mode is the one the run asks for.
  Command no_umask = RamparoAtFrozenTime(
      {"/F250", "--journal=" + JournalPath().string()}, kMidnight);
  // The word after the script becomes $0, so "$@" is exactly the command that follows. exec
  // replaces the shell, so the status checked is the command's own. Standing first in the wrapper,
  // the umask is inherited by all that comes after it.
  no_umask.wrapper.insert(no_umask.wrapper.begin(),
                          {"/bin/sh", "-c", "umask 0 && exec \"$@\"", "sh"});
  ASSERT_EQ(RunRedirected(no_umask, output_.path()).status,
            ExitStatus::Exited(0));
  // The mask drops the file-type-independent extras such as set-user-ID and sticky, leaving 0600
  // to compare.
  EXPECT_EQ(fs::status(JournalPath()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The first run has already changed the data, so the refused runs are measured against this
  // state and not against `before`.
  const universe::Bytes placed =
      universe::ReadFile((scratch_.path() / "twdata.dat").string());
  const std::string journal = ReadText(JournalPath());
  const std::string path = fs::canonical(JournalPath()).string();

  struct Distrust {
    const char* name;
    fs::perms mode;
    bool of_another;
    // The whole of standard error, compared as plain text, so nothing in it is escaped as in
    // Planted's patterns.
    std::string cause;
  };
  // The first case is mode 0602 with the runner as owner. The second is 0600, which shuts out
  // everyone but the owner, and is refused because that owner is nobody.
  const std::vector<Distrust> cases = {
      {"any user may write it", fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::others_write,
       false,
       "ramparo: the journal " + path +
           " can be written by any user; it is not trusted (chmod go-w " +
           path + ")\n"},
      {"another user's", fs::perms::owner_read | fs::perms::owner_write, true,
       "ramparo: the journal " + path +
           " belongs to the user 'nobody', who can write it; it is not "
           "trusted (run ramparo as 'nobody', or keep the journal in a file "
           "of the user who runs it)\n"},
  };
  for (const Distrust& c : cases) {
    SCOPED_TRACE(c.name);
    // Passes over this case alone, so the one before it still counts for a runner who is not root.
    if (c.of_another && geteuid() != 0) continue;
    fs::permissions(JournalPath(), c.mode);
    if (c.of_another) {
      ASSERT_EQ(chown(JournalPath().c_str(), kNobody, kNogroup), 0);
    }
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{
             {"/F250"}, {"--dry-run", "/F250"}, {"--undo"}}) {
      SCOPED_TRACE(arguments.front());
      const ProcessResult result = Run(arguments);
      EXPECT_EQ(result.status, ExitStatus::Exited(75));
      EXPECT_EQ(result.stderr_bytes, c.cause);
      EXPECT_EQ(Differences(universe::ReadFile(
                                (scratch_.path() / "twdata.dat").string()),
                            placed),
                "");
      // A refused run leaves no line of its own, not even for an undo.
      EXPECT_EQ(ReadText(JournalPath()), journal);
    }
    // Hands the journal back so that the next case starts from the runner's own file. It names the
    // runner's own ids, so it needs no root.
    ASSERT_EQ(chown(JournalPath().c_str(), geteuid(), getegid()), 0);
  }
}

}  // namespace
}  // namespace ramparo::e2e
