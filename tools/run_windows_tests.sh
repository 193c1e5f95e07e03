#!/usr/bin/env bash
# Cross-builds ramparo for 64-bit Windows with mingw-w64 and runs the unit
# tests and the end-to-end tests under Wine. Installs the Debian packages it
# needs when they are missing and this runs as root; otherwise names them.
#
#   tools/run_windows_tests.sh
#
# The build goes to build-test/windows/build, Wine's prefix to
# build-test/windows/wineprefix. No display is used.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
start=$SECONDS

"$top/tools/require_packages.sh" \
  cmake:/usr/bin/cmake \
  make:/usr/bin/make \
  g++-mingw-w64-x86-64:/usr/bin/x86_64-w64-mingw32-g++ \
  googletest:/usr/src/googletest/CMakeLists.txt \
  wine:/usr/bin/wine \
  wine64:/usr/lib/wine/wine64 \
  bsdutils:/usr/bin/script

root=$top/build-test/windows
build=$root/build
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S "$top" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DRAMPARO_WERROR=ON -DRAMPARO_REQUIRE_TESTS=ON
cmake --build "$build" -j "$jobs"

# Statically linked: nothing but the DLLs of Windows itself.
imports=$(x86_64-w64-mingw32-objdump -p "$build/ramparo.exe" |
          sed -n 's/^[[:space:]]*DLL Name: //p')
foreign=$(printf '%s\n' "$imports" |
          grep -Eiv '^(kernel32|msvcrt|ucrtbase|advapi32|user32|api-ms-win-.*)\.dll$' || true)
if [ -n "$foreign" ]; then
  echo "ramparo.exe needs DLLs that Windows does not have: $foreign" >&2
  exit 1
fi
echo "ramparo.exe imports only: $(echo $imports)"

# Wine without a display, in a prefix of its own, silent; one server for
# all the runs below, instead of one per process.
. "$top/tools/wine_env.sh"
start_wine "$root/wineprefix"
trap 'wineserver -k 2>/dev/null || true' EXIT

# The unit tests get a terminal, so that Wine gives them a console: the
# tests of the console device need one and skip without it. Standard input
# is a FIFO held open, so that the terminal sees no end of input (which it
# would pass on as a key); the report goes to a log file.
log=$root/unit_tests.log
unit="$WINE $(printf %q "$build/tests/ramparo_unit_tests.exe") --gtest_color=no"
unit_status=0
if command -v script >/dev/null; then
  fifo=$root/stdin.fifo
  rm -f "$fifo"
  mkfifo "$fifo"
  script -qec "$unit >$(printf %q "$log") 2>&1" /dev/null <>"$fifo" >/dev/null ||
    unit_status=$?
  rm -f "$fifo"
else
  echo "script(1) not found: the console tests will be skipped"
  $unit </dev/null >"$log" 2>&1 || unit_status=$?
fi
cat "$log"
# A run that ended before its summary (killed, or a crash Wine hid) passed
# nothing, whatever status reached us through the terminal.
if [ "$unit_status" = 0 ] && ! grep -q '^\[  PASSED  \] [0-9]* tests\?\.' "$log"; then
  echo "the unit tests ended without their summary" >&2
  unit_status=1
fi

e2e_status=0
"$top/tests/windows/run_e2e.sh" "$build" "$root/e2e" || e2e_status=$?

echo "Windows tests took $((SECONDS - start)) s"
if [ "$unit_status" != 0 ] || [ "$e2e_status" != 0 ]; then
  echo "FAILED: unit tests status $unit_status, end-to-end status $e2e_status" >&2
  exit 1
fi
