# Cross-builds for 64-bit Windows with mingw-w64 (Debian's
# g++-mingw-w64-x86-64):
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-win
#
# Every program is linked statically, so ramparo.exe needs no DLL beyond
# those of Windows itself. With wine installed, ctest runs the tests in it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RAMPARO_MINGW_TRIPLE x86_64-w64-mingw32)
# The POSIX thread model first: with the win32 one, GCC 12's library has no
# std::mutex, which GoogleTest needs.
find_program(CMAKE_C_COMPILER
  NAMES ${RAMPARO_MINGW_TRIPLE}-gcc-posix ${RAMPARO_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER
  NAMES ${RAMPARO_MINGW_TRIPLE}-g++-posix ${RAMPARO_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${RAMPARO_MINGW_TRIPLE}-windres)

# Headers, libraries and packages from the Windows sysroot only; programs
# (the build's own tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${RAMPARO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and the thread library go into each .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(RAMPARO_WINE NAMES wine wine64)
if(RAMPARO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RAMPARO_WINE})
endif()
