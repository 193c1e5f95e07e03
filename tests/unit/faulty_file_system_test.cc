// The fault wrapper of the sweeps, over the double: it fails the call it
// is told to and no other, a failed call does nothing, a failed close
// still closes, and a short transfer moves half the bytes.
#include "support/faulty_file_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "support/fake_platform.h"

namespace ramparo {
namespace {

using ::testing::ElementsAre;

class FaultyFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { inner_.Data() = {1, 2, 3, 4, 5, 6, 7, 8}; }

  /// Opens twdata.dat through `files`, writes four bytes at 0 and closes
  /// it: calls 1 to 4.
  std::array<IoStatus, 4> WriteFour(FileSystem& files) {
    std::array<IoStatus, 4> got;
    done_ = 99;  // no write made
    DirectoryHandle folder = 0;
    got[0] = files.OpenDirectory("", &folder);
    FileHandle handle = 0;
    got[1] = files.OpenFile(folder, "twdata.dat", FileAccess::kReadWrite,
                             &handle);
    if (got[1].ok()) {
      const std::array<uint8_t, 4> bytes{9, 9, 9, 9};
      std::size_t done = 99;
      got[2] = files.WriteAt(handle, 0, bytes.data(), bytes.size(), &done);
      done_ = done;
      got[3] = files.CloseFile(handle);
    }
    if (got[0].ok()) files.CloseDirectory(folder);
    return got;
  }

  FakeFileSystem inner_;
  std::size_t done_ = 99;
};

TEST_F(FaultyFileSystemTest, FailsTheNamedCallAndNoOther) {
  const IoStatus eio(IoFault::kDeviceError, 5);
  struct Case {
    int nth;
    std::vector<uint8_t> data;
    std::size_t done;
  };
  for (const Case& c : {Case{2, {1, 2, 3, 4, 5, 6, 7, 8}, 99},
                        Case{3, {1, 2, 3, 4, 5, 6, 7, 8}, 0},
                        Case{4, {9, 9, 9, 9, 5, 6, 7, 8}, 4}}) {
    SCOPED_TRACE(c.nth);
    SetUp();
    FaultyFileSystem files(inner_);
    files.Fail(c.nth, {eio});
    const std::array<IoStatus, 4> got = WriteFour(files);
    for (int i = 0; i < 4; ++i) {
      const bool failed = i + 1 == c.nth;
      EXPECT_EQ(got[static_cast<std::size_t>(i)].fault,
                failed ? IoFault::kDeviceError : IoFault::kNone)
          << "call " << i + 1;
    }
    EXPECT_EQ(inner_.Data(), c.data);
    EXPECT_EQ(done_, c.done);
    // A failed close has closed all the same.
    EXPECT_EQ(inner_.open_handles, 0);
    EXPECT_EQ(files.met(), 1u);
  }
}

TEST_F(FaultyFileSystemTest, ShortensATransferToHalf) {
  FaultyFileSystem files(inner_);
  files.Fail(3, {IoStatus(), true});
  const std::array<IoStatus, 4> got = WriteFour(files);
  for (const IoStatus& status : got) EXPECT_TRUE(status.ok());
  EXPECT_EQ(done_, 2u);
  EXPECT_EQ(inner_.Data(), (std::vector<uint8_t>{9, 9, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(files.met(), 1u);
  EXPECT_THAT(files.calls(),
              ElementsAre("OpenDirectory ", "OpenFile twdata.dat",
                          "WriteAt twdata.dat", "CloseFile twdata.dat"));
}

}  // namespace
}  // namespace ramparo
