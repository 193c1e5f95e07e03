// A drive letter that names no drive, for the tests of the Windows layer.
#ifndef RAMPARO_TESTS_WINDOWS_MISSING_DRIVE_H_
#define RAMPARO_TESTS_WINDOWS_MISSING_DRIVE_H_

#include "platform/windows_api.h"

namespace ramparo::win32_test {

/// A drive letter with nothing behind it, or 0 when every one is taken.
inline char MissingDrive() {
  for (char letter = 'Q'; letter <= 'Y'; ++letter) {
    const char root[] = {letter, ':', '\\', '\0'};
    if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) return letter;
  }
  return 0;
}

}  // namespace ramparo::win32_test

#endif  // RAMPARO_TESTS_WINDOWS_MISSING_DRIVE_H_
