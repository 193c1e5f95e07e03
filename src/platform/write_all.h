// Writing a whole buffer through a call that may write only part of it.
#ifndef RAMPARO_PLATFORM_WRITE_ALL_H_
#define RAMPARO_PLATFORM_WRITE_ALL_H_

#include <cstddef>

namespace ramparo {

/// `write_some(data, length)` writes a part and gives how much, or 0 or
/// less when it cannot. Whether every byte was written: the caller tells
/// why not, where it matters. Safe in a signal handler when `write_some` is.
template <typename WriteSome>
bool WriteAll(const char* data, std::size_t length, WriteSome write_some) {
  while (length > 0) {
    const auto n = write_some(data, length);
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace ramparo

#endif  // RAMPARO_PLATFORM_WRITE_ALL_H_
