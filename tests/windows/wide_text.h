// UTF-8 and the wide text of the Windows API, for the tests of the
// Windows layer.
#ifndef RAMPARO_TESTS_WINDOWS_WIDE_TEXT_H_
#define RAMPARO_TESTS_WINDOWS_WIDE_TEXT_H_

#include "platform/windows_api.h"

#include <string>
#include <string_view>

namespace ramparo::win32_test {

// Converts in two calls: the first only measures, the second fills a string of exactly that size.
// Empty text returns early because the API rejects a length of zero.
inline std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  // The explicit length keeps a terminator out of the count: the two UTF-8 bytes of é give n = 1.
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), n);
  return wide;
}

// Mirrors Widen; CP_UTF8 requires the last two arguments to be null.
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

}  // namespace ramparo::win32_test

#endif  // RAMPARO_TESTS_WINDOWS_WIDE_TEXT_H_
