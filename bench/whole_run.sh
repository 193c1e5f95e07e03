#!/usr/bin/env bash
# Whole-process measurements of ramparo beside bench/minimal_run, the floor
# program that makes the same system calls and writes the same bytes:
# system calls per rejected candidate, terminal writes per run, instructions
# per run (callgrind) and the time to give up on an empty or missing
# twdata.dat, and a run whose first qualifying sector is the 400th draw.
# Prints the figures as a Markdown table.
#
#   bench/whole_run.sh [build-dir]      (default: build)
#
# The build directory must be configured with -DRAMPARO_BENCH=ON, best with
# -DCMAKE_BUILD_TYPE=Release. RUNS (default 5) sets the callgrind runs per
# program, TIMED_RUNS (default 30) the timed runs per case.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
ramparo=$build/ramparo
minimal=$build/bench/minimal_run
frozen_clock=$build/bench/frozen_clock.so
make_universe=$build/tools/make_universe
for binary in "$ramparo" "$minimal" "$frozen_clock" "$make_universe"; do
  if [[ ! -x $binary ]]; then
    echo "$binary is missing: configure with -DRAMPARO_BENCH=ON and build" >&2
    exit 2
  fi
done
"$(cd "$(dirname "$0")/.." && pwd)/tools/require_packages.sh" \
  strace:/usr/bin/strace \
  valgrind:/usr/bin/valgrind \
  faketime:/usr/bin/faketime \
  hyperfine:/usr/bin/hyperfine \
  bsdutils:/usr/bin/script \
  util-linux:/usr/bin/setsid \
  coreutils:/usr/bin/truncate
runs=${RUNS:-5}
timed_runs=${TIMED_RUNS:-30}

# The time value of this instant is 0: the draws start from state 0
# (sectors 764, 358, 106, ...). The date does not matter. libfaketime
# freezes the clock there, and so does bench/frozen_clock.so, which does
# nothing else, for the runs counted without libfaketime.
frozen='2026-12-22 00:00:00.005'
# The 400th draw from state 0: each draw steps the state, and its sector is
# floor(1001 × state / 2^24), 0 counting as 500.
draw_400=$(awk 'BEGIN {
  for (i = 1; i <= 400; ++i) {
    state = (16598013 * state + 12820163) % 16777216
    sector = int(1001 * state / 16777216); if (sector == 0) sector = 500
    if (i < 400) seen[sector] = 1
  }
  print (sector in seen) ? 0 : sector }')
if ((draw_400 == 0)); then
  echo "the 400th draw repeats an earlier one" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# LD_PRELOAD splits at blanks and colons, which the build path may hold.
cp "$frozen_clock" "$work/frozen_clock.so"
if [[ $work == *[[:space:]:]* ]]; then
  echo "the scratch folder $work has a blank or a colon: set TMPDIR" >&2
  exit 2
fi
frozen_clock_env=(env "FROZEN_CLOCK=$(env -i date -d "${frozen% *} 00:00:00" +%s) 5000000"
  "LD_PRELOAD=$work/frozen_clock.so")
run=$work/run
mkdir "$run"
"$make_universe" "$work/sample.dat"
# No sector qualifies: the tool draws until every sector was rejected.
head -c 145152 /dev/zero >"$work/zero.dat"
# Only the 400th draw's sector qualifies: it gets port 1 (bytes 96 and 97
# of its record), so draws 1 to 399 are all rejected.
cp "$work/zero.dat" "$work/draw400.dat"
. "$(dirname "$0")/../tools/tap.sh"
printf '\001' | dd of="$work/draw400.dat" bs=1 conv=notrunc status=none \
  seek=$(($(record_offset "$draw_400") + port_offset))

# No controlling terminal (so nothing reaches the screen) and a small fixed
# environment, the same for both programs.
quiet=(setsid -w env -i PATH=/usr/bin:/bin)

# Puts a fresh copy of universe $1 into the run directory.
fresh() { cp "$work/$1" "$run/twdata.dat"; }

# Runs "$@" /F250 in the run directory, output discarded, status ignored.
in_run() { (cd "$run" && "$@" /F250 >/dev/null 2>&1) || true; }

# Reads strace -f output; groups the calls on twdata.dat's descriptors by
# candidate (an open for reading and writing up to its close) and prints:
# candidates, rejected candidates, fewest and most calls of a rejected one
# after the first (whose open also checks, once a run, that the file is a
# regular file), their distinct call names, calls of the accepted one,
# their names, the calls of all candidates, and the calls of the first
# candidate with their names.
file_calls() {
  awk '
    {
      pid = $1; line = $0; sub(/^[0-9]+ +/, "", line)
      if (line ~ /^openat\([0-9A-Z_]+, "([^"]*\/)?twdata\.dat", O_RDWR/) {
        result = line; sub(/.*\) += /, "", result)
        if (result !~ /^[0-9]/) next
        key = pid SUBSEP (result + 0)
        open_fd[key] = 1; calls[key] = 1; names[key] = "openat"; ++all
        written[key] = 0; ++candidates
        next
      }
      if (!match(line, /^[a-z0-9_]+\(/)) next
      name = substr(line, 1, RLENGTH - 1)
      fd = substr(line, RLENGTH + 1); sub(/[^0-9].*/, "", fd)
      if (fd == "") next
      key = pid SUBSEP (fd + 0)
      if (!(key in open_fd)) next
      ++calls[key]; ++all
      if (index(" " names[key] " ", " " name " ") == 0) names[key] = names[key] " " name
      if (name ~ /^pwrite/) written[key] = 1
      if (name != "close") next
      if (!first_done) {
        first_done = 1; first = calls[key] " (" names[key] ")"
      }
      if (written[key]) {
        accepted = calls[key]; accepted_names = names[key]
      } else if (++rejected > 1) {
        if (fewest == "" || calls[key] < fewest) fewest = calls[key]
        if (calls[key] > most) most = calls[key]
        if (index("," rejected_names ",", "," names[key] ",") == 0)
          rejected_names = rejected_names (rejected_names == "" ? "" : ",") names[key]
      }
      delete open_fd[key]
    }
    END {
      printf "%d\t%d\t%s\t%d\t%s\t%s\t%s\t%d\t%s\n", candidates, rejected,
             fewest, most, rejected_names, accepted == "" ? "-" : accepted,
             accepted_names == "" ? "-" : accepted_names, all, first
    }' "$1"
}

# System calls of the traced program (from its execve): all of them, and
# those before its first open of twdata.dat.
process_calls() {
  awk -v program="$2" '
    index($0, "execve(\"" program "\"") { pid = $1 }
    pid == "" || $1 != pid || $2 ~ /^(\+\+\+|---)/ || $2 ~ /^<\.\.\./ { next }
    { ++total; if (!seen && $0 ~ /twdata\.dat/) seen = 1; if (!seen) ++before }
    END { printf "%d\t%d\n", total, before }' "$1"
}

# The callgrind total of file $1.
instructions() { sed -n 's/^summary: //p' "$1"; }

# Callgrind compresses names to "(id) name" once, then "(id)": the name.
callgrind_name='
    function Name(s,   id, rest) {
      if (!match(s, /^\([0-9]+\)/)) return s
      id = substr(s, 1, RLENGTH); rest = substr(s, RLENGTH + 2)
      if (rest != "") names[id] = rest
      return names[id]
    }'

# Calls of pread in callgrind file $1: the candidates, plus one for the
# second read of the accepted record.
pread_calls() {
  awk "$callgrind_name"'
    /^fn=/ { Name(substr($0, 4)); next }
    /^cfn=/ { callee = Name(substr($0, 5)); next }
    /^calls=/ { if (callee ~ /^(__libc_)?pread(64)?$/) total += substr($1, 7) }
    END { print total + 0 }' "$1"
}

# Instructions of callgrind file $1 by loaded object: ld.so, libc, libm,
# the program, the rest.
by_object() {
  awk "$callgrind_name"'
    /^ob=/ { object = Name(substr($0, 4)); next }
    /^cob=/ { Name(substr($0, 5)); next }
    /^calls=/ { skip = 1; next }
    /^[0-9+*-]/ {
      if (skip) { skip = 0; next }
      if (object ~ /\/ld-linux/) group = "ld"
      else if (object ~ /\/libc\.so/) group = "libc"
      else if (object ~ /\/libm\.so/) group = "libm"
      else if (object ~ /\/(ramparo|minimal_run)$/) group = "program"
      else group = "other"
      sum[group] += $2
    }
    END { printf "%d\t%d\t%d\t%d\t%d\n", sum["ld"], sum["libc"], sum["libm"],
                 sum["program"], sum["other"] }' "$1"
}

# One callgrind run: out-file, universe, program, then what goes before
# valgrind on the command line.
callgrind() {
  local out=$1 universe=$2 binary=$3
  shift 3
  fresh "$universe"
  (cd "$run" && "${quiet[@]}" "$@" valgrind --tool=callgrind \
    --callgrind-out-file="$out" "$binary" /F250 >/dev/null 2>"$out.log") ||
    true
}

# Instructions per candidate beyond those of a shorter run: callgrind files
# $1 (no sector qualifies) and $2 (one is accepted, read twice).
per_candidate() {
  awk -v a="$(instructions "$1")" -v b="$(instructions "$2")" \
    -v n="$(pread_calls "$1")" -v m="$(($(pread_calls "$2") - 1))" \
    'BEGIN { printf "%.0f", (a - b) / (n - m) }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

declare -A result
for program in "$ramparo" "$minimal"; do
  name=$(basename "$program")

  # System calls on twdata.dat, clock frozen: no sector qualifies, the
  # sample universe (a few rejected candidates and the accepted one), and
  # the 400th draw.
  for universe in zero sample draw400; do
    fresh "$universe.dat"
    (cd "$run" && "${quiet[@]}" strace -f -o "$work/$name.$universe.trace" \
      faketime -f "$frozen" "$program" /F250 >"$work/$name.$universe.out" \
      2>/dev/null) || true
    cp "$run/twdata.dat" "$work/$name.$universe.after"
    IFS=$'\t' read -r candidates rejected fewest most rejected_names \
      accepted accepted_names _ first < <(file_calls \
      "$work/$name.$universe.trace")
    result[$name.$universe.candidates]=$candidates
    result[$name.$universe.first]=$first
    result[$name.$universe.per_rejected]="$fewest-$most ($rejected_names)"
    result[$name.$universe.accepted]="$accepted ($accepted_names)"
  done

  # All system calls of a run on the sample universe, real clock.
  fresh sample.dat
  in_run "${quiet[@]}" strace -f -o "$work/$name.real.trace" "$program"
  IFS=$'\t' read -r total before < <(process_calls "$work/$name.real.trace" \
    "$program")
  IFS=$'\t' read -r _ _ _ _ _ _ _ searching _ < <(file_calls \
    "$work/$name.real.trace")
  result[$name.before]=$before
  result[$name.after]=$((total - before - searching))

  # Writes to the terminal: the run inside a pseudo-terminal.
  fresh sample.dat
  (cd "$run" && env -i PATH=/usr/bin:/bin TERM=xterm script -qec \
    "strace -f -o $(printf %q "$work/$name.pty.trace") -e trace=write,writev $(printf %q "$program") /F250" \
    /dev/null </dev/null >/dev/null 2>&1) || true
  result[$name.pty_writes]=$(grep -cE '^[0-9]+ +writev?\(1,' \
    "$work/$name.pty.trace" || true)
  result[$name.redirected_writes]=$(grep -cE '^[0-9]+ +writev?\(1,' \
    "$work/$name.real.trace" || true)

  # Instructions: real clock, the fewest of a few runs.
  best=
  for ((i = 1; i <= runs; ++i)); do
    callgrind "$work/$name.cg.$i" sample.dat "$program"
    count=$(instructions "$work/$name.cg.$i")
    if [[ -z $best ]] || ((count < best)); then
      best=$count
      result[$name.ir]=$count
      result[$name.ir_candidates]=$(($(pread_calls "$work/$name.cg.$i") - 1))
      result[$name.objects]=$(by_object "$work/$name.cg.$i")
      cp "$work/$name.cg.$i" "$work/$name.cg.best"
    fi
  done
  # Clock frozen: the same candidates for both programs.
  callgrind "$work/$name.cg.frozen" sample.dat "$program" \
    faketime -f "$frozen"
  callgrind "$work/$name.cg.zero" zero.dat "$program" faketime -f "$frozen"
  # The 400th draw, under libfaketime and under the clock stopped alone.
  callgrind "$work/$name.cg.draw400" draw400.dat "$program" \
    faketime -f "$frozen"
  callgrind "$work/$name.cg.draw400_plain" draw400.dat "$program" \
    "${frozen_clock_env[@]}"
  result[$name.ir_draw400]=$(instructions "$work/$name.cg.draw400")
  result[$name.ir_draw400_plain]=$(instructions "$work/$name.cg.draw400_plain")
  result[$name.draw400_candidates]=$(($(pread_calls \
    "$work/$name.cg.draw400_plain") - 1))
  if ((result[$name.draw400_candidates] != 400)); then
    echo "$name drew ${result[$name.draw400_candidates]} candidates with" \
      "the clock stopped by frozen_clock.so, not 400" >&2
    exit 1
  fi
  result[$name.ir_frozen]=$(instructions "$work/$name.cg.frozen")
  result[$name.ir_per_candidate]=$(per_candidate "$work/$name.cg.zero" \
    "$work/$name.cg.frozen")
  callgrind "$work/$name.cg.sample_plain" sample.dat "$program" \
    "${frozen_clock_env[@]}"
  callgrind "$work/$name.cg.zero_plain" zero.dat "$program" \
    "${frozen_clock_env[@]}"
  result[$name.ir_per_candidate_plain]=$(per_candidate \
    "$work/$name.cg.zero_plain" "$work/$name.cg.sample_plain")
done

same=no
if cmp -s "$work/ramparo.sample.out" "$work/minimal_run.sample.out" &&
  cmp -s "$work/ramparo.sample.after" "$work/minimal_run.sample.after" &&
  cmp -s "$work/ramparo.zero.out" "$work/minimal_run.zero.out" &&
  cmp -s "$work/ramparo.draw400.out" "$work/minimal_run.draw400.out" &&
  cmp -s "$work/ramparo.draw400.after" "$work/minimal_run.draw400.after"; then
  same=yes
fi

# Time to give up, real clock: an empty file, and no file at all.
(cd "$run" && "${quiet[@]}" hyperfine -N -i --style none --warmup 3 \
  --runs "$timed_runs" --export-csv "$work/empty.csv" \
  --prepare 'truncate -s 0 twdata.dat' \
  -n ramparo "$(printf %q "$ramparo") /F250" \
  -n minimal_run "$(printf %q "$minimal") /F250" \
  >"$work/empty.log" 2>&1 &&
  "${quiet[@]}" hyperfine -N -i --style none --warmup 3 \
    --runs "$timed_runs" --export-csv "$work/missing.csv" \
    --prepare 'rm -f twdata.dat' \
    -n ramparo "$(printf %q "$ramparo") /F250" \
    -n minimal_run "$(printf %q "$minimal") /F250" \
    >"$work/missing.log" 2>&1) || {
  cat "$work/empty.log" "$work/missing.log" >&2 2>/dev/null
  exit 1
}
# "mean ± sd (min)" in milliseconds for command $2 of CSV file $1.
timing() {
  awk -F, -v name="$2" '$1 == name {
    printf "%.1f ± %.1f ms (min %.1f)", $2 * 1000, $3 * 1000, $7 * 1000 }' "$1"
}

objects() {
  local ld libc libm program other
  IFS=$'\t' read -r ld libc libm program other <<<"${result[$1.objects]}"
  echo "ld.so $ld, libc $libc, libm $libm, program $program, other $other"
}

r=ramparo m=minimal_run
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null)
cat <<EOF

Build: $build (CMAKE_BUILD_TYPE=${build_type:-none}, $(uname -m))

| Measurement | ramparo | minimal_run | Target |
|---|---|---|---|
| Candidates drawn, no sector qualifies (frozen clock) | ${result[$r.zero.candidates]} | ${result[$m.zero.candidates]} | |
| Calls on twdata.dat, first candidate (frozen clock) | ${result[$r.zero.first]} | ${result[$m.zero.first]} | |
| Calls on twdata.dat per further rejected candidate | ${result[$r.zero.per_rejected]} | ${result[$m.zero.per_rejected]} | 3 |
| Candidates drawn, sample universe (frozen clock) | ${result[$r.sample.candidates]} | ${result[$m.sample.candidates]} | |
| Calls on twdata.dat per further rejected candidate, sample universe | ${result[$r.sample.per_rejected]} | ${result[$m.sample.per_rejected]} | 3 |
| Calls on twdata.dat for the accepted candidate | ${result[$r.sample.accepted]} | ${result[$m.sample.accepted]} | |
| Candidates drawn, 400th draw (sector $draw_400, frozen clock) | ${result[$r.draw400.candidates]} | ${result[$m.draw400.candidates]} | 400 |
| Calls on twdata.dat per further rejected candidate, 400th draw | ${result[$r.draw400.per_rejected]} | ${result[$m.draw400.per_rejected]} | 3 |
| Same output and file as ramparo (frozen clock) | | $same | yes |
| System calls before the first open of twdata.dat | ${result[$r.before]} | ${result[$m.before]} | |
| System calls after the last close of twdata.dat | ${result[$r.after]} | ${result[$m.after]} | |
| write() calls to the terminal per run (pty) | ${result[$r.pty_writes]} | ${result[$m.pty_writes]} | a handful |
| write() calls to stdout per run (redirected) | ${result[$r.redirected_writes]} | ${result[$m.redirected_writes]} | |
| Instructions per run, sample universe, real clock (fewest of $runs) | ${result[$r.ir]} (candidates: ${result[$r.ir_candidates]}) | ${result[$m.ir]} (candidates: ${result[$m.ir_candidates]}) | |
| Instruction ratio, real clock | $(ratio "${result[$r.ir]}" "${result[$m.ir]}") | 1 | ≤ 1.3 |
| Instructions by object, real clock | $(objects $r) | $(objects $m) | |
| Instructions per run under libfaketime (same candidates) | ${result[$r.ir_frozen]} | ${result[$m.ir_frozen]} | |
| Instruction ratio under libfaketime | $(ratio "${result[$r.ir_frozen]}" "${result[$m.ir_frozen]}") | 1 | |
| Instructions per further rejected candidate, under libfaketime | ${result[$r.ir_per_candidate]} | ${result[$m.ir_per_candidate]} | |
| Instructions per further rejected candidate, without libfaketime | ${result[$r.ir_per_candidate_plain]} | ${result[$m.ir_per_candidate_plain]} | |
| Ratio per further rejected candidate, without libfaketime | $(ratio "${result[$r.ir_per_candidate_plain]}" "${result[$m.ir_per_candidate_plain]}") | 1 | ≤ 2 |
| Instructions per run, 400th draw, under libfaketime | ${result[$r.ir_draw400]} | ${result[$m.ir_draw400]} | |
| Instruction ratio, 400th draw, under libfaketime | $(ratio "${result[$r.ir_draw400]}" "${result[$m.ir_draw400]}") | 1 | ≤ 1.3 |
| Instructions per run, 400th draw, clock stopped without libfaketime (candidates) | ${result[$r.ir_draw400_plain]} (${result[$r.draw400_candidates]}) | ${result[$m.ir_draw400_plain]} (${result[$m.draw400_candidates]}) | |
| Instruction ratio, 400th draw, without libfaketime | $(ratio "${result[$r.ir_draw400_plain]}" "${result[$m.ir_draw400_plain]}") | 1 | ≤ 1.3 |
| Time to give up, empty twdata.dat ($timed_runs runs) | $(timing "$work/empty.csv" ramparo) | $(timing "$work/empty.csv" minimal_run) | |
| Time to give up, no twdata.dat ($timed_runs runs) | $(timing "$work/missing.csv" ramparo) | $(timing "$work/missing.csv" minimal_run) | |

Where ramparo's instructions go (fewest-instruction run, self cost):
EOF
callgrind_annotate --threshold=90 "$work/ramparo.cg.best" 2>/dev/null |
  sed -n '/^Ir *file:function/,$p' | sed -n '3,17p'
