#!/usr/bin/env bash
# An undo and a journalled run against a journal of a million lines that
# two twdata.dat files share (bench/make_journal writes it, years of runs
# and undos): the undo of a change near the journal's end, the undo of the
# change on its line 1 (every later line is the other file's, or a change
# of this one that a later undo's line settles), and a run (/F250) that
# appends to it. Then a journal of as many lines whose runs all come before
# their undos (bench/make_journal --runs-then-undos: line 1 a change of d
# that stays, then half a million changes of d, then their undos), on which
# the undo, --undo=all and --history each read past half a million undo
# lines waiting for their change: the undo's memory bound, under 8 MiB
# whatever the journal holds. Each is timed RUNS times from the same state (twdata.dat
# copied back, the journal cut back to its length) and reported as the
# fewest and the median seconds and peak resident memory (max RSS), against
# the goals; exits 1 when a median misses one.
#
#   bench/long_journal.sh [build-dir]      (default: build-bench)
#
# Configures and builds build-dir optimised (Release) with the benchmarks.
# RUNS (default 7) sets the timed runs per case, LINES (default 1000000)
# the journal's length. The journal (about 260 MB) goes to a scratch folder
# under TMPDIR.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/require_packages.sh" \
  cmake:/usr/bin/cmake \
  make:/usr/bin/make \
  g++:/usr/bin/g++ \
  libbenchmark-dev:/usr/include/benchmark/benchmark.h

build=${1:-$top/build-bench}
runs=${RUNS:-7}
lines=${LINES:-1000000}
if ((runs < 1 || lines < 4)); then
  echo "RUNS must be from 1 and LINES from 4 up" >&2
  exit 2
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$top" -B "$build" -DRAMPARO_BENCH=ON -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$jobs" \
  --target ramparo make_universe make_journal peak_run >/dev/null
build=$(cd "$build" && pwd)
ramparo=$build/ramparo
peak_run=$build/bench/peak_run

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
journal=$work/changes.log
mkdir "$work/a" "$work/b" "$work/c" "$work/d"
"$build/tools/make_universe" "$work/a/twdata.dat" 2002
"$build/tools/make_universe" "$work/b/twdata.dat" 2003
# The names an undo knows each file by: its canonical path, and the device
# and inode numbers of the file itself (which the copies back keep).
names=()
for side in a b; do
  names+=("$work/$side/twdata.dat" "$(realpath "$work/$side/twdata.dat")"
    "$(stat -c %d:%i "$work/$side/twdata.dat")")
done
"$build/bench/make_journal" "$journal" "$lines" "${names[@]}"
deep=$work/deep.log
"$build/tools/make_universe" "$work/c/twdata.dat" 2002
"$build/tools/make_universe" "$work/d/twdata.dat" 2003
deep_names=()
for side in c d; do
  deep_names+=("$work/$side/twdata.dat" "$(realpath "$work/$side/twdata.dat")"
    "$(stat -c %d:%i "$work/$side/twdata.dat")")
done
"$build/bench/make_journal" --runs-then-undos "$deep" "$lines" "${deep_names[@]}"
# The files as the journals leave them, for every run to start from.
for side in a b c d; do cp "$work/$side/twdata.dat" "$work/$side.dat"; done
journal_size=$(stat -c %s "$journal")
deep_size=$(stat -c %s "$deep")
deep_lines=$(wc -l <"$deep")
# The journal on the disk and in the page cache: no run flushes what the
# generator left, and every run reads it from memory.
sync "$journal" "$deep"
cat "$journal" "$deep" >/dev/null

# Puts both files and the journal back as they were made (each run only
# appends to the journal), on the disk: a run's flush carries its own
# bytes alone.
reset() {
  for side in a b c d; do cp "$work/$side.dat" "$work/$side/twdata.dat"; done
  truncate -s "$journal_size" "$journal"
  truncate -s "$deep_size" "$deep"
  sync "$work"/[abcd]/twdata.dat "$journal" "$deep"
}

# The journal's last line, which the run appended.
last_line() { tail -c 1024 "$journal" | tail -n 1; }

# One run in folder $2 of the command after it, checked by `expect_$1`;
# its "seconds KiB" go to the end of $work/$1.times.
run_once() {
  local name=$1 folder=$2 seconds kib status
  shift 2
  reset
  (cd "$work/$folder" && "$peak_run" "$work/measure" "$@" \
    >"$work/out" 2>"$work/err") || true
  read -r seconds kib status <"$work/measure"
  if ((status != 0)) || ! "expect_$name"; then
    echo "$name: the run did not do what was measured (status $status):" >&2
    cat "$work/out" "$work/err" >&2
    echo "journal's last line: $(last_line)" >&2
    exit 1
  fi
  echo "$seconds $kib" >>"$work/$name.times"
}

# Each case's proof that the run did the work measured.
undone_line() {
  grep -q "\"result\":\"undone\"" "$work/out" &&
    grep -q "\"line\":$1," "$work/out" &&
    [[ $(last_line) == *"\"line\":$((lines + 1)),\"result\":\"undone\",\"undoes\":$1,"* ]]
}
expect_near_end() { undone_line $((lines - 2)); }
expect_line_one() { undone_line 1; }
# The deep journal's cases: line 1 undone, alone or as the one step of
# --undo=all, and the history's newest changes, all settled.
deep_undone() {
  [[ $(tail -c 1024 "$deep" | tail -n 1) == *"\"line\":$((deep_lines + 1)),\"result\":\"undone\",\"undoes\":1,"* ]]
}
expect_deep_undo() { grep -q '"result":"undone"' "$work/out" && deep_undone; }
expect_deep_undo_all() {
  grep -q '"result":"undo-steps"' "$work/out" &&
    grep -q '"steps_done":1,"ran_out":true' "$work/out" && deep_undone
}
expect_deep_history() {
  grep -q '"result":"history"' "$work/out" &&
    grep -q '"settled":true,"settled_by":' "$work/out" &&
    [[ $(stat -c %s "$deep") == "$deep_size" ]]
}
expect_run() {
  [[ $(last_line) == *"\"file\":\"$(realpath "$work/a/twdata.dat")\""*"\"line\":$((lines + 1)),\"result\":\"done\""* ]]
}

undo=("$ramparo" --undo --json "--journal=$journal")
for name in near_end line_one run deep_undo deep_undo_all deep_history; do
  case $name in
    near_end) folder=b command=("${undo[@]}") ;;
    line_one) folder=a command=("${undo[@]}") ;;
    run) folder=a command=("$ramparo" "--journal=$journal" /F250) ;;
    deep_undo) folder=d command=("$ramparo" --undo --json "--journal=$deep") ;;
    deep_undo_all)
      folder=d command=("$ramparo" --undo=all --json "--journal=$deep") ;;
    deep_history)
      folder=d command=("$ramparo" --history --json "--journal=$deep") ;;
  esac
  # One run that is not counted: the program and its libraries in memory.
  run_once "$name" "$folder" "${command[@]}"
  : >"$work/$name.times"
  for ((i = 0; i < runs; ++i)); do
    run_once "$name" "$folder" "${command[@]}"
  done
done
reset

# "min median" of column $2 of file $1.
stats() {
  sort -g -k "$2,$2" "$1" | awk -v column="$2" '
    { value[NR] = $column }
    END {
      middle = NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2
      print value[1], middle
    }'
}

missed=0
# A table row: label, file, column, goal (or empty), unit.
row() {
  local label=$1 file=$2 column=$3 goal=$4 unit=$5 low middle met=
  read -r low middle < <(stats "$file" "$column")
  if [[ -n $goal ]]; then
    if awk -v a="$middle" -v b="$goal" 'BEGIN { exit !(a < b) }'; then
      met=yes
    else
      met=no
      missed=1
    fi
  fi
  if [[ $unit == s ]]; then
    printf '| %s | %.4f s | %.4f s | %s | %s |\n' "$label" "$low" "$middle" \
      "${goal:+< $goal s}" "$met"
  else
    printf '| %s | %.1f MiB | %.1f MiB | %s | %s |\n' "$label" \
      "$(awk -v k="$low" 'BEGIN { print k / 1024 }')" \
      "$(awk -v k="$middle" 'BEGIN { print k / 1024 }')" \
      "${goal:+< $((goal / 1024)) MiB}" "$met"
  fi
}

build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
cat <<EOF

Build: $build (CMAKE_BUILD_TYPE=$build_type, $(uname -m)); journal of
$lines lines, $journal_size bytes, shared by two twdata.dat files; $runs
timed runs a case, each from the same state, the journal in the page cache.

| Measurement | fewest | median | goal (median) | met |
|---|---|---|---|---|
EOF
row "Undo of line $((lines - 2)) (near the end): wall time" "$work/near_end.times" 1 0.05 s
row "Undo of line $((lines - 2)) (near the end): max RSS" "$work/near_end.times" 2 8192 KiB
row "Undo of line 1: wall time" "$work/line_one.times" 1 1 s
row "Undo of line 1: max RSS" "$work/line_one.times" 2 8192 KiB
row "Journalled run (/F250), appending line $((lines + 1)): wall time" "$work/run.times" 1 0.05 s
row "Journalled run (/F250): max RSS" "$work/run.times" 2 "" KiB
row "Runs before their undos: undo of line 1: wall time" "$work/deep_undo.times" 1 1 s
row "Runs before their undos: undo of line 1: max RSS" "$work/deep_undo.times" 2 8192 KiB
row "Runs before their undos: --undo=all (1 step): wall time" "$work/deep_undo_all.times" 1 2 s
row "Runs before their undos: --undo=all: max RSS" "$work/deep_undo_all.times" 2 8192 KiB
row "Runs before their undos: --history (5000 changes): wall time" "$work/deep_history.times" 1 1 s
row "Runs before their undos: --history: max RSS" "$work/deep_history.times" 2 8192 KiB
if ((missed)); then
  echo
  echo "A goal is missed." >&2
  exit 1
fi
