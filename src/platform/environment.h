// The process's environment.
#ifndef RAMPARO_PLATFORM_ENVIRONMENT_H_
#define RAMPARO_PLATFORM_ENVIRONMENT_H_

namespace ramparo {

/// The value of the variable `name`, or null when it is not set.
const char* ReadEnvironment(const char* name);

}  // namespace ramparo

#endif  // RAMPARO_PLATFORM_ENVIRONMENT_H_
