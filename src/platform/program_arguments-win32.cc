#include "platform/program_arguments.h"

#include <climits>

#include "platform/windows_api.h"

/// The C run-time's own reading of the wide command line, by the same
/// rules as the narrow one (quotes and backslashes), exported by every
/// msvcrt.dll. Its last parameter is the run-time's start-up record, whose
/// only member is an int.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env,
                              int expand_wildcards, int* startup);

namespace ramparo {

namespace {

bool ToUtf8(const wchar_t* wide, std::string* text) {
  text->clear();
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1,
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  text->resize(static_cast<std::size_t>(n));
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1,
                          text->data(), n, nullptr, nullptr) != n)
    return false;
  text->pop_back();  // the terminating NUL
  return true;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int wide_count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  int startup = 0;
  std::vector<std::string> arguments;
  if (__wgetmainargs(&wide_count, &wide, &environment, 0, &startup) == 0 &&
      wide != nullptr && wide_count == argc) {
    for (int i = 1; i < wide_count; ++i) {
      std::string text;
      if (!ToUtf8(wide[i], &text)) break;
      arguments.push_back(std::move(text));
    }
    if (static_cast<int>(arguments.size()) == wide_count - 1) return arguments;
  }
  // What the narrow reading gave, should the wide one fail.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace ramparo
