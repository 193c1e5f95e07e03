/*
 * Points POSIX users to the man page, in section 1.
 */
#include "platform/manual.h"

namespace ramparo {

const char* ManualName() { return "ramparo(1)"; }

}  // namespace ramparo
