// The POSIX file system layer's own path rules.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ramparo
