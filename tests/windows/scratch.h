// Scratch directories, raw handles and whole-file helpers for the tests of
// the Windows layer.
#ifndef RAMPARO_TESTS_WINDOWS_SCRATCH_H_
#define RAMPARO_TESTS_WINDOWS_SCRATCH_H_

#include "runtime/windows_api.h"
#undef GetCurrentDirectory

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ramparo::win32_test {

inline std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), n);
  return wide;
}

inline std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0,
                                    nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), n, nullptr,
                      nullptr);
  return text;
}

/// A handle that is closed when it goes out of scope.
class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE)
      : handle_(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const {
    return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr;
  }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

/// Opens `path` as another program would, with the given sharing.
inline HANDLE OpenShared(const std::wstring& path, DWORD share,
                         DWORD access = GENERIC_READ | GENERIC_WRITE) {
  return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

inline bool WriteWholeFile(const std::wstring& path,
                           const std::vector<uint8_t>& data) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  DWORD written = 0;
  return WriteFile(file.get(), data.data(), static_cast<DWORD>(data.size()),
                   &written, nullptr) &&
         written == data.size();
}

inline std::vector<uint8_t> ReadWholeFile(const std::wstring& path) {
  UniqueHandle file(
      OpenShared(path, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ));
  std::vector<uint8_t> data;
  if (!file.valid()) return data;
  LARGE_INTEGER size{};
  GetFileSizeEx(file.get(), &size);
  data.resize(static_cast<std::size_t>(size.QuadPart));
  DWORD read = 0;
  if (!data.empty())
    ReadFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &read,
             nullptr);
  data.resize(read);
  return data;
}

/// Makes `path` read-only and tells whether that keeps writers out. Wine
/// maps the attribute to Unix permissions, which do not stop root.
inline bool MakeReadOnly(const std::wstring& path) {
  if (!SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY)) return false;
  UniqueHandle writer(
      OpenShared(path, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE));
  return !writer.valid();
}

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

#endif  // RAMPARO_TESTS_WINDOWS_SCRATCH_H_
