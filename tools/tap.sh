# Sourced by the shell checks that report one "ok N - ..." or "not ok N -
# ..." line per case (tests/windows/run_e2e.sh, tools/check_packages.sh).
#
#   pass WHAT            counts and reports a case that passed
#   fail WHAT [LINE]...  the same for one that failed, each LINE below it
#   field FILE OFFSET    the signed 16-bit little-endian field at OFFSET
#
# The caller ends with [ "$failures" = 0 ].
failures=0
count=0

pass() { count=$((count + 1)); echo "ok $count - $1"; }
fail() {
  count=$((count + 1)); failures=$((failures + 1))
  echo "not ok $count - $1"
  shift
  for line in "$@"; do echo "#   $line"; done
}

field() { od -An --endian=little -t d2 -j "$2" -N 2 "$1" | tr -d ' '; }
