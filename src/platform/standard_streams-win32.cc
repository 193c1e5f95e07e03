#include "platform/standard_streams.h"

#include "platform/windows_api.h"

#include <initializer_list>

namespace ramparo {

namespace {

/// Whether `handle` is one of this process's open handles. A value the
/// parent passed that names no handle here (never inherited, or closed)
/// is free for the next handle the process opens, which would then
/// receive all that is written to the stream.
bool IsOpenHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  SetLastError(NO_ERROR);
  return GetFileType(handle) != FILE_TYPE_UNKNOWN ||
         GetLastError() == NO_ERROR;
}

}  // namespace

bool FillMissingStandardStreams() {
  struct Stream {
    DWORD id;
    DWORD access;
  };
  for (const Stream stream : {Stream{STD_INPUT_HANDLE, GENERIC_READ},
                              Stream{STD_OUTPUT_HANDLE, GENERIC_WRITE},
                              Stream{STD_ERROR_HANDLE, GENERIC_WRITE}}) {
    if (IsOpenHandle(GetStdHandle(stream.id))) continue;
    // Never closed: while it is open no other handle can have its value,
    // so no file the tool opens can be the stream.
    const HANDLE null_device = CreateFileW(
        L"NUL", stream.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null_device == INVALID_HANDLE_VALUE) return false;
    if (!SetStdHandle(stream.id, null_device)) {
      CloseHandle(null_device);
      return false;
    }
  }
  return true;
}

}  // namespace ramparo
