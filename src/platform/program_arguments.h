// The arguments the program was started with, in UTF-8 on every system.
#ifndef RAMPARO_PLATFORM_PROGRAM_ARGUMENTS_H_
#define RAMPARO_PLATFORM_PROGRAM_ARGUMENTS_H_

#include <string>
#include <vector>

namespace ramparo {

/// The arguments after the program's name. On POSIX they are `argv` as
/// it is; on Windows they are read wide and given in UTF-8, as names are
/// everywhere else in the tool, so that a folder called Données reaches
/// -C whole whatever the console's code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace ramparo

#endif  // RAMPARO_PLATFORM_PROGRAM_ARGUMENTS_H_
