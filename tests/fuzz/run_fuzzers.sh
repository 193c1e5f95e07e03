#!/usr/bin/env bash
# Builds the fuzz targets with clang under build-test/fuzz and runs each one
# for the given number of seconds (default 60) on a copy of its seed corpus.
# Exits non-zero when any target finds a crash, a leak or a sanitizer report;
# the reproducers are kept in build-test/fuzz/findings/<target>/. Installs
# clang and its fuzzer runtime when they are missing and this runs as root;
# otherwise names them.
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: $0 [seconds-per-target]" >&2
  exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build-test/fuzz"

"$root/tools/require_packages.sh" cmake:/usr/bin/cmake make:/usr/bin/make \
  clang:/usr/bin/clang++
# The fuzzer runtime in the directory where this clang looks for it, from
# the package of clang's own major version.
"$root/tools/require_packages.sh" \
  "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev:$(clang++ -print-runtime-dir)/libclang_rt.fuzzer-$(uname -m).a"
targets=(fuzz_limit_text fuzz_single_to_text fuzz_journal_text)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" \
  -DRAMPARO_FUZZ=ON -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

status=0
for target in "${targets[@]}"; do
  corpus="$work/$target"
  cp -R "$root/tests/fuzz/corpus/$target" "$corpus"
  findings="$build/findings/$target"
  mkdir -p "$findings"
  options=(-max_total_time="$seconds" -artifact_prefix="$findings/")
  # The float target reads exactly one 4-byte pattern.
  [ "$target" = fuzz_single_to_text ] && options+=(-max_len=4)
  echo "== $target: ${seconds}s"
  if ! "$build/tests/fuzz/$target" "${options[@]}" "$corpus"; then
    echo "== $target: FINDING (see $findings)" >&2
    status=1
  fi
done
exit "$status"
