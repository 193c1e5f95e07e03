#include "platform/timer.h"

#include <thread>

namespace ramparo {

namespace {

/// The standard library's steady clock serves every platform alike.
class RealTimer : public Timer {
 public:
  std::chrono::milliseconds Elapsed() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
  void Sleep(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
};

}  // namespace

std::unique_ptr<Timer> MakeRealTimer() { return std::make_unique<RealTimer>(); }

}  // namespace ramparo
