// Time that passes, for waits with a bound.
#ifndef RAMPARO_PLATFORM_TIMER_H_
#define RAMPARO_PLATFORM_TIMER_H_

#include <chrono>
#include <memory>

namespace ramparo {

/// Behind an interface so that a test can let a wait run out at once.
class Timer {
 public:
  virtual ~Timer() = default;
  /// Time since some fixed moment; it never goes back.
  virtual std::chrono::milliseconds Elapsed() = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

std::unique_ptr<Timer> MakeRealTimer();

}  // namespace ramparo

#endif  // RAMPARO_PLATFORM_TIMER_H_
