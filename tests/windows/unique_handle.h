// A Windows handle owned by a scope, for the tests of the Windows layer.
#ifndef RAMPARO_TESTS_WINDOWS_UNIQUE_HANDLE_H_
#define RAMPARO_TESTS_WINDOWS_UNIQUE_HANDLE_H_

#include "platform/windows_api.h"

namespace ramparo::win32_test {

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

}  // namespace ramparo::win32_test

#endif  // RAMPARO_TESTS_WINDOWS_UNIQUE_HANDLE_H_
