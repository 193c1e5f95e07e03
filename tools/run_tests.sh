#!/usr/bin/env bash
# Builds ramparo and runs every test. Installs the Debian packages the tests
# need when they are missing and this runs as root; otherwise names them.
#
#   tools/run_tests.sh             the native build, warnings as errors
#   tools/run_tests.sh --sanitize  the same under ASan and UBSan
#   tools/run_tests.sh --release   an optimised GCC build (-O3 warns more)
#   tools/run_tests.sh --clang     built with Clang instead of GCC
#
# The builds go to build-test/<mode>, so that the Quick start's build/
# keeps its own options.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-plain}
# More than one argument is no mode.
[ $# -le 1 ] || mode="$*"

# The mode is checked before anything is installed.
extra_packages=()
case "$mode" in
  plain)
    build="$top/build-test/plain"
    flags=(-DRAMPARO_WERROR=ON -DRAMPARO_REQUIRE_TESTS=ON)
    ;;
  --sanitize)
    build="$top/build-test/sanitize"
    flags=(-DRAMPARO_WERROR=ON -DRAMPARO_REQUIRE_TESTS=ON
           -DCMAKE_BUILD_TYPE=Debug
           "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
           "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
    # The frozen-clock tests preload their clock ahead of the ASan runtime;
    # that order is harmless: it allocates nothing, and only its clock
    # functions come before the runtime's.
    export ASAN_OPTIONS=verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}
    ;;
  --release)
    build="$top/build-test/release"
    flags=(-DRAMPARO_WERROR=ON -DRAMPARO_REQUIRE_TESTS=ON
           -DCMAKE_BUILD_TYPE=Release)
    ;;
  --clang)
    extra_packages=(clang:/usr/bin/clang++)
    build="$top/build-test/clang"
    flags=(-DRAMPARO_WERROR=ON -DRAMPARO_REQUIRE_TESTS=ON
           -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    ;;
  *)
    echo "usage: $0 [--sanitize | --release | --clang]" >&2
    exit 2
    ;;
esac

"$top/tools/require_packages.sh" \
  cmake:/usr/bin/cmake \
  make:/usr/bin/make \
  g++:/usr/bin/g++ \
  libgtest-dev:/usr/include/gtest/gtest.h \
  libgmock-dev:/usr/include/gmock/gmock.h \
  libvterm-dev:/usr/include/vterm.h \
  util-linux:/usr/bin/setpriv \
  strace:/usr/bin/strace \
  jq:/usr/bin/jq \
  "${extra_packages[@]}"

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$top" -B "$build" "${flags[@]}"
cmake --build "$build" -j "$jobs"
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?

# ctest names the skipped tests only; their reasons are in its log.
log=$build/Testing/Temporary/LastTest.log
[ -f "$log" ] && awk '
  /^[0-9]+\/[0-9]+ Test: / {
    name = $0
    sub(/^[0-9]+\/[0-9]+ Test: /, "", name)
    sub(/  # GetParam\(\) = .*/, "", name)
  }
  /^<end of output>$/ { reason = ""; in_skip = 0 }
  in_skip && /^\[  SKIPPED \]/ {
    if (!listed++) print "\nSkipped tests and their reasons:"
    print "  " name ": " reason
    in_skip = 0
    next
  }
  in_skip && $0 != "" { reason = reason (reason == "" ? "" : " / ") $0 }
  /: Skipped$/ { in_skip = 1; reason = "" }
' "$log"
exit "$status"
