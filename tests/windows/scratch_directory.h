// A scratch directory that is the current directory while it lives, for
// the tests of the Windows layer.
#ifndef RAMPARO_TESTS_WINDOWS_SCRATCH_DIRECTORY_H_
#define RAMPARO_TESTS_WINDOWS_SCRATCH_DIRECTORY_H_

#include "platform/windows_api.h"

#include <filesystem>
#include <string>
#include <string_view>

#include "windows/wide_text.h"

namespace ramparo::win32_test {

/// A fresh directory under the temporary directory, removed with all it
/// holds (read-only files included) at the end; while it lives it is the
/// current directory.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(std::wstring_view label = L"ramparo") {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    static unsigned counter = 0;
    for (;;) {
      path_ = std::wstring(temp) + std::wstring(label) + L"-" +
              std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(++counter);
      if (CreateDirectoryW(path_.c_str(), nullptr)) break;
      if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    wchar_t previous[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH + 1, previous);
    previous_ = previous;
    SetCurrentDirectoryW(path_.c_str());
  }

  ~ScratchDirectory() {
    SetCurrentDirectoryW(previous_.c_str());
    std::error_code error;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(path_, error))
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove_all(path_, error);
  }

  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::wstring& path() const { return path_; }
  std::wstring Join(std::wstring_view name) const {
    return path_ + L"\\" + std::wstring(name);
  }
  /// The UTF-8 form, as the file system interface takes it.
  std::string Utf8(std::wstring_view name = {}) const {
    return Narrow(name.empty() ? path_ : Join(name));
  }

 private:
  std::wstring path_;
  std::wstring previous_;
};

}  // namespace ramparo::win32_test

#endif  // RAMPARO_TESTS_WINDOWS_SCRATCH_DIRECTORY_H_
