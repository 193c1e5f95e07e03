// The bytes that put the terminal back, kept where a signal handler or the
// console's control thread can take them at any moment.
#ifndef RAMPARO_PLATFORM_EMERGENCY_RESTORE_H_
#define RAMPARO_PLATFORM_EMERGENCY_RESTORE_H_

#include <atomic>
#include <cstddef>
#include <string_view>

namespace ramparo {

class EmergencyRestore {
 public:
  /// Replaces the bytes (at most 128 are kept). A handler that runs
  /// meanwhile finds either no bytes or all of them.
  void Set(std::string_view bytes);
  /// The bytes as last set; async-signal-safe.
  std::string_view Get() const;

 private:
  static constexpr std::size_t kCapacity = 128;
  static_assert(std::atomic<std::size_t>::is_always_lock_free);
  char bytes_[kCapacity] = {};
  std::atomic<std::size_t> length_{0};
};

}  // namespace ramparo

#endif  // RAMPARO_PLATFORM_EMERGENCY_RESTORE_H_
