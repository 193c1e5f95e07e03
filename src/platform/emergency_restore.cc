/*
 * Guards a fixed buffer with an atomic length, which is zero while the bytes are being replaced.
 */
#include "platform/emergency_restore.h"

#include <algorithm>
#include <cstring>

namespace ramparo {

void EmergencyRestore::Set(std::string_view bytes) {
  // Withdrawn first, so that a handler never sees half-copied bytes.
  length_.store(0, std::memory_order_release);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const std::size_t n = std::min(bytes.size(), kCapacity);
  // An empty view may hold a null pointer, which memcpy must not get.
  if (n > 0) std::memcpy(bytes_, bytes.data(), n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  length_.store(n, std::memory_order_release);
}

std::string_view EmergencyRestore::Get() const {
  const std::size_t n = length_.load(std::memory_order_acquire);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // The view borrows the member buffer, so a later Set overwrites what it shows.
  return std::string_view(bytes_, n);
}

}  // namespace ramparo
