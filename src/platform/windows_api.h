// <windows.h> as the Windows side of the platform layer wants it: the lean
// set, and no min/max macros to clash with the standard library.
#ifndef RAMPARO_PLATFORM_WINDOWS_API_H_
#define RAMPARO_PLATFORM_WINDOWS_API_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#endif  // RAMPARO_PLATFORM_WINDOWS_API_H_
