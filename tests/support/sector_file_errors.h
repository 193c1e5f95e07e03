#ifndef RAMPARO_TESTS_SUPPORT_SECTOR_FILE_ERRORS_H_
#define RAMPARO_TESTS_SUPPORT_SECTOR_FILE_ERRORS_H_

#include <functional>

#include "runtime/run_time_error.h"

namespace ramparo {

/// The error number that `call` raises, or 0 when it raises none.
inline int ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunTimeError& e) {
    return e.error_number() - kToolFailureClass;
  }
  return 0;
}

}  // namespace ramparo

#endif  // RAMPARO_TESTS_SUPPORT_SECTOR_FILE_ERRORS_H_
