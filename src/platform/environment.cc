/*
 * Passes on getenv's own pointer, which callers must not free or modify.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace ramparo {

const char* ReadEnvironment(const char* name) { return std::getenv(name); }

}  // namespace ramparo
