/*
 * Throws tool failures with their aftermath attached and recovers it from a caught error.
 */
#include "tool/report/step_failure.h"

namespace ramparo {

void RaiseStepFailure(ErrorCode code, FailSite site, FailureCause cause,
                      Aftermath aftermath) {
  throw StepFailure(
      RunTimeError(static_cast<uint16_t>(kToolFailureClass + code), site,
                   std::move(cause)),
      std::move(aftermath));
}

Aftermath AftermathOf(const RunTimeError& failure) {
  // A copy made as a plain RunTimeError loses the aftermath, so pass the caught reference itself.
  const auto* step = dynamic_cast<const StepFailure*>(&failure);
  return step != nullptr ? step->aftermath() : Aftermath();
}

}  // namespace ramparo
