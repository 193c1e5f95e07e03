// The POSIX file system layer's own path rules.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace ramparo {
namespace {

TEST(PosixSplitPathTest, CutsBeforeTheLastName) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  for (const Case& c : {
           Case{"changes.log", "", "changes.log"},
           Case{"/changes.log", "/", "changes.log"},
           Case{"//changes.log", "/", "changes.log"},
           Case{"log/changes.log", "log", "changes.log"},
           Case{"/var/log//changes.log", "/var/log", "changes.log"},
           Case{"a\\b.log", "", "a\\b.log"},  // a backslash is a name's
       }) {
    const PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
}

/// A path passes through at most 40 links, as the kernel allows one: a
/// chain of 40 links to a folder leads there, one of 41 is refused as the
/// kernel refuses it (ELOOP), and is no untrusted link. Each link names the
/// next as "next/.", so that every one is walked as a folder on the way.
TEST(PosixPathWalkTest, FortyLinksOnAPathAndNoMore) {
  namespace fs = std::filesystem;
  std::string pattern =
      (fs::temp_directory_path() / "ramparo-walk-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path top = fs::canonical(pattern);
  fs::create_directory(top / "end");
  const int kLinks = 41;
  for (int i = 1; i <= kLinks; ++i)
    fs::create_symlink(i == 1 ? "end/." : "l" + std::to_string(i - 1) + "/.",
                       top / ("l" + std::to_string(i)));
  const std::unique_ptr<FileSystem> files = MakeRealFileSystem();
  for (const int links : {40, 41}) {
    SCOPED_TRACE(links);
    DirectoryHandle folder = 0;
    const IoStatus status = files->OpenDirectory(
        (top / ("l" + std::to_string(links)) / "").string(), &folder);
    if (links == 40) {
      ASSERT_EQ(status, IoFault::kNone);
      EXPECT_EQ(files->HeldPath(folder, ""), (top / "end").string());
      files->CloseDirectory(folder);
    } else {
      EXPECT_EQ(status.os_error, ELOOP);
      EXPECT_NE(status.fault, IoFault::kUntrustedLink);
    }
  }
  fs::remove_all(top);
}

}  // namespace
}  // namespace ramparo
