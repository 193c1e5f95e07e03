// The standard handles made sure of at start, under Wine or Windows: a
// handle that is missing, or whose value names no open handle (one the
// parent passed but never let the process inherit), is replaced by one on
// NUL; the handle then can never be that of a file the tool opens, and
// what is written to the stream reaches no file.
#include "platform/standard_streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/windows_api.h"
#include "windows/scratch_directory.h"
#include "windows/whole_file.h"

namespace ramparo {
namespace {

using win32_test::ReadWholeFile;
using win32_test::ScratchDirectory;
using win32_test::WriteWholeFile;

std::vector<uint8_t> Bytes(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

/// How a standard handle is missing.
enum class Missing { kNull, kInvalid, kClosed };

struct MissingHandle {
  const char* name;
  DWORD stream;
  Missing missing;
};

const MissingHandle kMissingHandles[] = {
    {"InputNull", STD_INPUT_HANDLE, Missing::kNull},
    {"OutputNull", STD_OUTPUT_HANDLE, Missing::kNull},
    {"ErrorNull", STD_ERROR_HANDLE, Missing::kNull},
    {"OutputInvalid", STD_OUTPUT_HANDLE, Missing::kInvalid},
    {"ErrorInvalid", STD_ERROR_HANDLE, Missing::kInvalid},
    {"InputClosed", STD_INPUT_HANDLE, Missing::kClosed},
    {"OutputClosed", STD_OUTPUT_HANDLE, Missing::kClosed},
    {"ErrorClosed", STD_ERROR_HANDLE, Missing::kClosed},
};

class StandardStreamsWin32Test
    : public ::testing::TestWithParam<MissingHandle> {
 protected:
  void SetUp() override { saved_ = GetStdHandle(GetParam().stream); }
  void TearDown() override {
    const HANDLE filled = GetStdHandle(GetParam().stream);
    SetStdHandle(GetParam().stream, saved_);
    if (filled != saved_ && filled != stale_) CloseHandle(filled);
  }

  /// The value the stream is given: none, or that of a handle now closed,
  /// which the next handle opened is likely to get.
  HANDLE MissingValue() {
    switch (GetParam().missing) {
      case Missing::kNull:
        return nullptr;
      case Missing::kInvalid:
        return INVALID_HANDLE_VALUE;
      case Missing::kClosed:
        break;
    }
    WriteWholeFile(dir_.Join(L"gone.dat"), {});
    stale_ = CreateFileW(dir_.Join(L"gone.dat").c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(stale_, INVALID_HANDLE_VALUE);
    CloseHandle(stale_);
    return stale_;
  }

  ScratchDirectory dir_;
  HANDLE saved_ = nullptr;
  HANDLE stale_ = nullptr;
};

TEST_P(StandardStreamsWin32Test, AMissingHandleIsNeverAFileTheToolOpens) {
  const MissingHandle& c = GetParam();
  SetStdHandle(c.stream, MissingValue());
  ASSERT_TRUE(FillMissingStandardStreams());
  const HANDLE filled = GetStdHandle(c.stream);
  ASSERT_NE(filled, nullptr);
  ASSERT_NE(filled, INVALID_HANDLE_VALUE);
  // Open, and on NUL: a character device.
  EXPECT_EQ(GetFileType(filled), static_cast<DWORD>(FILE_TYPE_CHAR));

  // The files a run opens, as it opens them.
  WriteWholeFile(dir_.Join(L"twdata.dat"), Bytes("record"));
  const std::unique_ptr<FileSystem> files = MakeRealFileSystem();
  DirectoryHandle folder = 0;
  ASSERT_EQ(files->OpenDirectory(dir_.Utf8(), &folder), IoFault::kNone);
  FileHandle data = 0;
  ASSERT_EQ(files->OpenFile(folder, "twdata.dat", FileAccess::kReadWrite,
                            &data),
            IoFault::kNone);
  FileHandle journal = 0;
  bool made = false;
  FileStatus journal_folder;
  ASSERT_EQ(files->OpenForAppending(dir_.Utf8(L"changes.log"), true, &journal,
                                    &made, &journal_folder),
            IoFault::kNone);
  EXPECT_NE(reinterpret_cast<HANDLE>(data), filled);
  EXPECT_NE(reinterpret_cast<HANDLE>(journal), filled);

  // What goes to the stream reaches neither file.
  if (c.stream != STD_INPUT_HANDLE) {
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(filled, "stray", 5, &written, nullptr));
  }
  files->CloseFile(data);
  files->CloseFile(journal);
  files->CloseDirectory(folder);
  EXPECT_EQ(ReadWholeFile(dir_.Join(L"twdata.dat")), Bytes("record"));
  EXPECT_TRUE(ReadWholeFile(dir_.Join(L"changes.log")).empty());
}

TEST(StandardStreamsWin32KeptTest, AHandleThatIsOpenIsKept) {
  ScratchDirectory dir;
  WriteWholeFile(dir.Join(L"out.txt"), {});
  const HANDLE file = CreateFileW(dir.Join(L"out.txt").c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  EXPECT_TRUE(FillMissingStandardStreams());
  EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), file);
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(file);
}

INSTANTIATE_TEST_SUITE_P(
    Handles, StandardStreamsWin32Test, ::testing::ValuesIn(kMissingHandles),
    [](const ::testing::TestParamInfo<MissingHandle>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace ramparo
