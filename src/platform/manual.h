// Where the manual of the installed tool is, as its usage names it.
#ifndef RAMPARO_PLATFORM_MANUAL_H_
#define RAMPARO_PLATFORM_MANUAL_H_

namespace ramparo {

/// "ramparo(1)" where there are man pages; the text beside the program
/// where there are none.
const char* ManualName();

}  // namespace ramparo

#endif  // RAMPARO_PLATFORM_MANUAL_H_
