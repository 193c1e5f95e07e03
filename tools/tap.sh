# Sourced by the shell checks that report one "ok N - ..." or "not ok N -
# ..." line per case (tests/windows/run_e2e.sh, tools/check_packages.sh).
#
#   pass WHAT            counts and reports a case that passed
#   fail WHAT [LINE]...  the same for one that failed, each LINE below it
#   field FILE OFFSET    the signed 16-bit little-endian field at OFFSET
#   record_offset S      the 0-based offset of sector S's record
#   changed_record WHAT BEFORE AFTER
#                        sets $record and $sector to the one record whose
#                        fighter fields alone changed from BEFORE to
#                        AFTER, or fails WHAT and returns 1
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

# The layout of twdata.dat: sector S's 126-byte record at (S + 151) * 126,
# and the offsets of its fields within it.
record_size=126
port_offset=96
fighters_offset=104
owner_offset=110
mode_offset=118
record_offset() { echo $(( ($1 + 151) * record_size )); }

changed_record() {
  local what=$1 before=$2 after=$3 changes first offset old new allowed
  if [ "$(stat -c %s "$after")" != "$(stat -c %s "$before")" ]; then
    fail "$what" "twdata.dat changed its size"
    return 1
  fi
  changes=$(cmp -l "$before" "$after" || true)
  if [ -z "$changes" ]; then
    fail "$what" "twdata.dat did not change"
    return 1
  fi
  # cmp counts offsets from 1.
  first=$(printf '%s\n' "$changes" | awk 'NR == 1 { print $1 }')
  record=$(( (first - 1) / record_size * record_size ))
  sector=$(( record / record_size - 151 ))
  allowed=" "
  for offset in $fighters_offset $owner_offset $mode_offset; do
    allowed+="$((record + offset + 1)) $((record + offset + 2)) "
  done
  while read -r offset old new; do
    if [[ $allowed != *" $offset "* ]]; then
      fail "$what" "byte $offset (from 1) changed from $old to $new (octal):" \
        "not a fighter field of the record at $record (sector $sector)"
      return 1
    fi
  done <<<"$changes"
}
