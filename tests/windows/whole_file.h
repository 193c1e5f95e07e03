// Files as another program handles them, for the tests of the Windows
// layer: opened with a chosen sharing, written and read whole, made
// read-only.
#ifndef RAMPARO_TESTS_WINDOWS_WHOLE_FILE_H_
#define RAMPARO_TESTS_WINDOWS_WHOLE_FILE_H_

#include "platform/windows_api.h"

#include <cstdint>
#include <string>
#include <vector>

#include "windows/unique_handle.h"

namespace ramparo::win32_test {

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

}  // namespace ramparo::win32_test

#endif  // RAMPARO_TESTS_WINDOWS_WHOLE_FILE_H_
