#include "platform/manual.h"

namespace ramparo {

/// The Windows zip carries it beside ramparo.exe.
const char* ManualName() { return "HOW-TO-RUN.txt"; }

}  // namespace ramparo
