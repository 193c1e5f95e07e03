#!/usr/bin/env bash
# End-to-end tests of ramparo.exe under Wine, with standard output
# redirected to a file: the exact bytes it writes, its exit status, and
# what it does to twdata.dat and to the journal of its changes. Most cases
# are rows of tables: a run's arguments, and the exit status, standard
# output, standard error and twdata.dat it must end with.
#
#   tests/windows/run_e2e.sh BUILD_DIR WORK_DIR
#
# BUILD_DIR is the cross build (ramparo.exe, tests/windows/
# ramparo_wine_fixture.exe); WORK_DIR is emptied and used for the runs.
# WINE names the loader (default: wine); WINEPREFIX and the rest of Wine's
# environment come from the caller.
set -uo pipefail

build=${1:?usage: run_e2e.sh BUILD_DIR WORK_DIR}
work=${2:?usage: run_e2e.sh BUILD_DIR WORK_DIR}
wine=${WINE:-wine}
ramparo=$build/ramparo.exe
fixture=$build/tests/windows/ramparo_wine_fixture.exe
for exe in "$ramparo" "$fixture"; do
  [ -f "$exe" ] || { echo "missing $exe" >&2; exit 1; }
done

rm -rf "$work"
mkdir -p "$work"
. "$(dirname "$0")/../../tools/tap.sh"

# Runs ramparo.exe in directory $1 with the remaining arguments, standard
# input from the null device and standard output into $1/out; sets $status.
run_ramparo() {
  local dir=$1
  shift
  (cd "$dir" && "$wine" "$ramparo" "$@" </dev/null >out 2>err)
  status=$?
}

# The times of day a run tells last in its JSON object: "clock", and
# "count_clock" where the second reading differs, as an extended regular
# expression.
clock_tail=',"clock":"[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{2}"(,"count_clock":"[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{2}")?'

# Whether the file $2 holds what $1 says: "none" (nothing), "any",
# "is:TEXT" (exactly TEXT), "clocked:TEXT" (a JSON object that is TEXT once
# its clock_tail, which it must have, is taken out), "like:PATTERN" (the
# whole of it matches the bash pattern) or "last:ERE" (its last line
# matches the extended regular expression). Sets $why where it does not.
holds() {
  local want=$1 file=$2 text
  text=$(cat "$file" 2>/dev/null; printf x)
  text=${text%x}
  case $want in
    any) return 0 ;;
    none) [ -z "$text" ] && return 0 ;;
    is:*) [ "$text" = "${want#is:}" ] && return 0 ;;
    clocked:*)
      if printf '%s' "$text" | grep -Eq "$clock_tail}\$"; then
        text=$(printf '%s' "$text" | sed -E "s/$clock_tail}\$/}/"; printf x)
        text=${text%x}
        [ "$text" = "${want#clocked:}" ] && return 0
      fi ;;
    like:*) [[ $text == ${want#like:} ]] && return 0 ;;
    last:*) [ -f "$file" ] && tail -n 1 "$file" |
              LC_ALL=C grep -Eq "${want#last:}" && return 0 ;;
    *) why=("unknown expectation: $want"); return 1 ;;
  esac
  why=("${file##*/}: $(od -c "$file" 2>/dev/null | head -20)"
       "wanted $(printf '%s' "$want" | od -c | head -20)")
  return 1
}

# Whether twdata.dat in folder $2 is what $1 says: "any", "same" (as
# before.dat beside it) or "as:FILE" (as FILE). Sets $why where it is not.
file_is() {
  local want=$1 data=$2/twdata.dat
  case $want in
    any) return 0 ;;
    same) cmp -s "$2/before.dat" "$data" && return 0 ;;
    as:*) cmp -s "${want#as:}" "$data" && return 0 ;;
    *) why=("unknown expectation: $want"); return 1 ;;
  esac
  why=("twdata.dat is not $want: $(cmp -l "${want#as:}" "$data" 2>&1 | head -5)")
  [ "$want" = same ] &&
    why=("twdata.dat changed: $(cmp -l "$2/before.dat" "$data" 2>&1 | head -5)")
  return 1
}

# Compares the run just made in folder $1 ($status, $1/out and $1/err) with
# a row: exit status $2, standard output $3 and standard error $4 (as holds
# takes them), and twdata.dat $5 (as file_is takes it) in $data, which is
# $1 unless set. Sets $why at the first difference.
compare() {
  local dir=$1
  if [ "$status" != "$2" ]; then
    why=("exit status $status, expected $2"
         "out: $(head -c 2000 "$dir/out" 2>/dev/null)"
         "err: $(cat "$dir/err" 2>/dev/null)")
    return 1
  fi
  holds "$3" "$dir/out" && holds "$4" "$dir/err" && file_is "$5" "${data:-$dir}"
}

# One row run and compared: folder $1, then as compare from the exit
# status on, then the arguments.
check_run() {
  local dir=$1 want=$2 out=$3 err=$4 file=$5
  shift 5
  run_ramparo "$dir" "$@"
  compare "$dir" "$want" "$out" "$err" "$file"
}

# One row run, compared and told: the case's name, then as check_run.
row() {
  local name=$1
  shift
  if check_run "$@"; then pass "$name"; else fail "$name" "${why[@]}"; fi
}

# The Windows path of directory $1, which must exist, as Wine maps it.
windows_path() { "$wine" winepath -w "$(cd "$1" && pwd -P)" | tr -d '\r'; }

# Makes folder $1 with a universe in which each SECTOR PORT pair that
# follows is a qualifying sector, and a copy of it, before.dat.
make_universe() {
  local dir=$1
  shift
  mkdir -p "$dir" &&
    (cd "$dir" && "$wine" "$fixture" universe twdata.dat "$@") &&
    cp "$dir/twdata.dat" "$dir/before.dat"
}

# The number at "KEY" $2 in the journal line $1: the first, outermost one.
line_number() {
  printf '%s\n' "$1" | grep -o "\"$2\":-\\{0,1\\}[0-9]*" | head -n 1 | cut -d: -f2
}

# The text at "KEY" $2 in the journal line $1: the first one.
line_text() {
  printf '%s\n' "$1" | grep -o "\"$2\":\"[^\"]*\"" | head -n 1 | cut -d'"' -f4
}

# Writes sector $2's fighter fields in the file $1: fighters $3, owner $4
# and mode $5, as the game would.
put_fields() {
  local file=$1 record offset value
  record=$(record_offset "$2")
  shift 2
  for offset in $fighters_offset $owner_offset $mode_offset; do
    value=$(( ($1 + 65536) % 65536 ))
    shift
    printf "\\$(printf %03o $((value & 255)))\\$(printf %03o $((value >> 8)))" |
      dd of="$file" bs=1 seek=$((record + offset)) conv=notrunc status=none
  done
}

# Sector $2's three fighter fields in the file $1, as "fighters owner mode".
fields_of() {
  local record
  record=$(record_offset "$2")
  echo "$(field "$1" $((record + fighters_offset)))" \
    "$(field "$1" $((record + owner_offset)))" \
    "$(field "$1" $((record + mode_offset)))"
}

# The fields of "before" in the journal line $1, as an undo tells them.
line_before() {
  local n='\(-\{0,1\}[0-9]*\)'
  printf '%s\n' "$1" |
    sed -n "s/.*\"before\":{\"fighters\":$n,\"owner\":$n,\"mode\":$n}.*/\\1, \\2, \\3/p"
}

# Lines, each ended with CR LF, the classic bytes, into the variable $1.
crlf() { printf -v "$1" '%s\r\n' "${@:2}"; }

# The report line of a failure: message, module name and a location, as a
# last line's pattern, and as a bash pattern without its line end.
report_pattern() {
  printf '^%s in module RAMPARO  at address [0-9A-F]{4}:[0-9A-F]{4}\r$' "$1"
}
report_like() {
  local hex='[0-9A-F]'
  printf '%s in module RAMPARO  at address %s%s%s%s:%s%s%s%s' "$1" \
    "$hex" "$hex" "$hex" "$hex" "$hex" "$hex" "$hex" "$hex"
}

# The start-up screen as redirected output shows it.
crlf startup \
  'Ramparo v1.00 - A TW2002 Port Fighters Generator.' \
  'Help: ramparo --help | Free software for TW2002 sysops' \
  'If you find this program useful, please make a donation to the author.' \
  '' \
  'Opening Twdata.Dat for input/output...'
crlf put_back_700 'Sector 700: fighters, owner and mode put back to 0, 0, 0.'
# What a dry run that drew from a limit tells on standard error: the times
# its draws came from, and how to draw them again.
plan_told='like:ramparo: drawn at *: apply this plan with --clock=*'$'\n'

test_invalid_command_line() {
  mkdir -p "$work/invalid"
  row "invalid command line: exact bytes, exit status 2" "$work/invalid" \
    2 $'is:Invalid command line parameters!\r\n' any any
}

# A whole run: the screen's texts exactly, the only free number the count
# below the limit, and only the three fighter fields of the record changed.
test_whole_run() {
  local dir=$work/whole what="whole run"
  make_universe "$dir" 700 31617 ||
    { fail "$what" "the fixture could not write the universe"; return; }
  local done_text
  crlf done_text 'Sector  700 Targetted for Port Toll Fighters' \
    ' [0-9]*  Fighters Defending Port  31617 ' '' 'Done! '
  if ! check_run "$dir" 0 "like:$startup$done_text" none any /F250; then
    fail "$what" "${why[@]}"
    return
  fi
  local fighters record sector
  fighters=$(sed -n '7p' "$dir/out" | tr -d '\r' |
             sed -n 's/^ \([0-9]\{1,3\}\)  Fighters Defending Port  31617 $/\1/p')
  changed_record "$what" "$dir/before.dat" "$dir/twdata.dat" || return
  if [ -z "$fighters" ] || [ "$fighters" -ge 250 ]; then
    fail "$what" "no count below 250: $(sed -n '7p' "$dir/out")"
  elif [ "$sector" != 700 ]; then
    fail "$what" "sector $sector changed, expected 700"
  elif [ "$(fields_of "$dir/twdata.dat" 700) $(field "$dir/twdata.dat" \
          $((record + port_offset)))" != "$fighters -32768 1 31617" ]; then
    fail "$what" "the record holds $(fields_of "$dir/twdata.dat" 700)," \
      "expected $fighters -32768 1, port 31617"
  else
    pass "$what: sector 700, $fighters fighters, only the fighter fields changed"
  fi
}

# What stands in the way of a run: a folder named twdata.dat, a file that
# another program holds without sharing, no twdata.dat at all.
test_what_stops_a_run() {
  local dir=$work/directory
  mkdir -p "$dir/twdata.dat"
  if ! check_run "$dir" 75 \
       "like:$startup"$'\r\n'"$(report_like 'Path/File access error')"$'\r\n' any any \
       /F250; then
    fail "directory named twdata.dat" "${why[@]}"
  elif [ ! -d "$dir/twdata.dat" ]; then
    fail "directory named twdata.dat" "the directory went away"
  else
    pass "directory named twdata.dat: 75 Path/File access error"
  fi

  dir=$work/held
  make_universe "$dir" 10 77 ||
    { fail "file held without sharing" "the fixture could not write the universe"; return; }
  (cd "$dir" && exec "$wine" "$fixture" hold twdata.dat ready release) &
  local holder=$! i
  for ((i = 0; i < 600; i++)); do
    [ -e "$dir/ready" ] && break
    sleep 0.1
  done
  if [ ! -e "$dir/ready" ]; then
    fail "file held without sharing" "the holder did not open the file"
  else
    row "file held without sharing: 70 Permission denied" "$dir" 70 \
      "last:$(report_pattern 'Permission denied')" any same /F250
  fi
  touch "$dir/release"
  wait "$holder"

  dir=$work/empty
  mkdir -p "$dir"
  local none='ramparo: there is no twdata\.dat \(in any letter case\) in .*;'
  none+=$' nothing was changed or created\r?$'
  if ! check_run "$dir" 53 \
       $'last:^File not found in module RAMPARO  at address 0011:0016\r$' \
       "last:^$none" any /F250; then
    fail "no twdata.dat" "${why[@]}"
  elif [ -e "$dir/twdata.dat" ]; then
    fail "no twdata.dat" "an empty twdata.dat was left behind"
  else
    pass "no twdata.dat: 53 File not found, told, nothing left behind"
  fi
}

# A folder named with -C that is not there: 76 "Path not found" in the
# report, and the same words on standard error and in the JSON
# (ERROR_PATH_NOT_FOUND), whether the folder itself or one on the way to it
# is missing; a drive that is not there: 68 "Device unavailable", told as
# ERROR_INVALID_DRIVE.
test_missing_folder() {
  local dir=$work/missing_folder name
  mkdir -p "$dir"
  local win
  win=$(windows_path "$dir")
  for name in nosuch 'nosuch\deeper'; do
    row "-C a missing folder ${name//\\/ in }: 76 Path not found, in the same words" \
      "$dir" 76 "last:$(report_pattern 'Path not found')" \
      "like:ramparo: cannot enter *${name##*\\}: Path not found (ERROR_PATH_NOT_FOUND)"$'\n' \
      any "-C$win\\$name" /F250
  done
  row "-C a missing folder, --json: the cause's words are the heading's" \
    "$dir" 76 'like:{"result":"error","error":{"number":76,"message":"Path not found",*"cause":{"operation":"enter",*"os_error":"ERROR_PATH_NOT_FOUND","os_message":"Path not found"}},"clock":"*"}'$'\n' \
    any any "-C$win\\nosuch" --json /F250
  local letter drive=""
  for letter in q r s t u v w x y; do
    if [ ! -e "${WINEPREFIX:-$HOME/.wine}/dosdevices/$letter:" ]; then
      drive=${letter^^}
      break
    fi
  done
  if [ -z "$drive" ]; then
    pass "-C on a missing drive # SKIP every drive letter from Q to Y is mapped"
  else
    row "-C on a missing drive $drive: 68 Device unavailable, told as such" \
      "$dir" 68 "last:$(report_pattern 'Device unavailable')" \
      "like:ramparo: cannot enter $drive:*games: * (ERROR_INVALID_DRIVE)"$'\n' \
      any "-C$drive:\\games" /F250
  fi
}

# The options, each on the same one-sector universe: the exit status, what
# the run prints on each stream, and twdata.dat unchanged.
test_options_that_write_nothing() {
  local dir=$work/options
  make_universe "$dir" 700 31617 ||
    { fail "options" "the fixture could not write the universe"; return; }
  local dry survey try=$'\nTry \'ramparo --help\'.\n'
  crlf dry 'Nothing was written (dry run).'
  crlf survey 'Sectors with a port: 1' \
    'Of those, with no fighters (a run can pick them): 1' \
    'Sectors with fighters tied to their own port: 0'
  row "option --dry-run" "$dir" 0 "like:*$dry" "$plan_told" same \
    --dry-run /F250
  row "option --dry-run after the limit" "$dir" 0 "like:*$dry" "$plan_told" \
    same /F250 --dry-run
  row "option --survey" "$dir" 0 "is:$survey" none same --survey
  row "option --HELP" "$dir" 2 none \
    "is:ramparo: unknown option '--HELP' (did you mean '--help'?)$try" \
    same --HELP
  row "option --bogus after the limit" "$dir" 2 none \
    "is:ramparo: unknown option '--bogus'$try" same /F250 --bogus
  row "option /?" "$dir" 0 "like:Usage: ramparo *" none same "/?"
  row "option --help x" "$dir" 0 "like:Usage: ramparo *" none same --help x
  # One dash for two is refused, never read as the limit "RY-R".
  row "one dash for two: -dry-run refused with exit status 2" "$dir" 2 none \
    "like:ramparo: unknown option '-dry-run' (did you mean '--dry-run'?)$try" \
    same -dry-run /F250
}

# Where and how many, chosen on the command line: --exclude keeps the only
# qualifying sector out of a run and of the survey's counts, --sector and
# --fighters place what they name, and a dry run's plan is applied. Each row
# as for the options above; a run that places is compared with before.dat
# given the fields it must hold.
test_choices() {
  local dir=$work/choices try=$'\nTry \'ramparo --help\'.\n'
  make_universe "$dir" 700 31617 ||
    { fail "choices" "the fixture could not write the universe"; return; }
  local none survey placed unqualified
  crlf none "No sector with a port and no fighters was found."
  crlf survey 'Sectors with a port: 0' \
    'Of those, with no fighters (a run can pick them): 0' \
    'Sectors with fighters tied to their own port: 0' \
    'Left out by --exclude, with a port and no fighters: 1'
  # The only port kept out: standard error says why nothing was placed.
  row "--exclude keeps the only qualifying sector out: exit status 1" "$dir" \
    1 "like:*$none" \
    $'is:ramparo: no sector of twdata.dat outside --exclude has a port\n' \
    same --exclude=1-10,700 /F250
  row "--exclude in the survey" "$dir" 1 "is:$survey" none same \
    --survey --exclude=700
  row "--exclude with a bad list" "$dir" 2 none \
    "is:ramparo: bad value '10-1' for option '--exclude': the range 10-1 runs backwards (sector numbers and ranges from 1 to 1000, such as 1-10,42,990-1000)$try" \
    same --exclude=10-1 /F250
  crlf unqualified 'Sector 5 has no port; nothing was written.'
  row "--sector on a sector without a port: exit status 1" "$dir" 1 \
    "like:*$unqualified" none same --sector=5 /F250
  row "--fighters and a limit" "$dir" 2 none \
    "is:ramparo: give a limit or --fighters, not both$try" same \
    --fighters=5 /F250

  cp "$dir/before.dat" "$dir/placed.dat"
  put_fields "$dir/placed.dat" 700 104 -32768 1
  placed='{"result":"done","sector":700,"port":31617,"fighters":104,'
  placed+='"owner":-32768,"before":{"fighters":0,"owner":0,"mode":0}}'
  row "--sector and --fighters place exactly that" "$dir" 0 \
    "clocked:$placed"$'\n' none "as:$dir/placed.dat" --sector=700 --fighters=104 --json
  crlf unqualified 'Sector 700 already has fighters (104); nothing was written.'
  row "--sector and --fighters again: exit status 1, nothing written" "$dir" \
    1 "like:*$unqualified" none "as:$dir/placed.dat" --sector=700 --fighters=104

  dir=$work/choices_drawn
  make_universe "$dir" 700 31617 ||
    { fail "choices" "the fixture could not write the universe"; return; }
  cp "$dir/before.dat" "$dir/placed.dat"
  put_fields "$dir/placed.dat" 700 -5 -32768 1
  crlf placed 'Sector  700 Targetted for Port Toll Fighters' \
    '-5  Fighters Defending Port  31617 ' '' 'Done! '
  row "--fighters in a drawn sector, no limit" "$dir" 0 \
    "is:$startup$placed" none "as:$dir/placed.dat" --fighters=-5

  # Plan, then apply: the dry run's sector and count, and nothing else.
  dir=$work/choices_plan
  local what="plan, then apply" plan sector fighters
  make_universe "$dir" 100 31001 200 31002 300 31003 ||
    { fail "$what" "the fixture could not write the universe"; return; }
  check_run "$dir" 0 'like:{"result":"dry-run"*' "$plan_told" same \
    --dry-run --json /F250 || { fail "$what" "the dry run:" "${why[@]}"; return; }
  plan=$(cat "$dir/out")
  sector=$(line_number "$plan" sector)
  fighters=$(line_number "$plan" fighters)
  cp "$dir/before.dat" "$dir/placed.dat"
  put_fields "$dir/placed.dat" "$sector" "$fighters" \
    "$(line_number "$plan" owner)" 1
  row "$what: sector $sector with $fighters fighters, as the dry run said" \
    "$dir" 0 "like:*\"sector\":$sector,*\"fighters\":$fighters,*" none \
    "as:$dir/placed.dat" --sector="$sector" --fighters="$fighters" --json \
    --journal=changes.log --wait=0
  local put_back
  crlf put_back "Sector $sector: fighters, owner and mode put back to 0, 0, 0."
  row "$what: the journalled change undone" "$dir" 0 "is:$put_back" none same \
    --undo --journal=changes.log
}

# A planning session: the survey's lists, one sector's record in each of
# its cases, the mistakes, and a dry run's plan applied with its clock, to
# the byte. Each row as for the options above.
test_planning() {
  local dir=$work/planning try=$'\nTry \'ramparo --help\'.\n'
  make_universe "$dir" 100 31001 101 31002 102 31003 700 31617 ||
    { fail "planning" "the fixture could not write the universe"; return; }
  put_fields "$dir/twdata.dat" 102 104 5 2
  put_fields "$dir/twdata.dat" 700 0 0 0
  cp "$dir/twdata.dat" "$dir/before.dat"
  local listed shown form
  crlf listed 'Sectors with a port: 4' \
    'Of those, with no fighters (a run can pick them): 3' \
    'Sectors with fighters tied to their own port: 0' \
    'Sectors a run can pick:' '  100-101, 700' \
    'Sectors with fighters tied to their own port:' '  none'
  row "--survey --list: the sectors as ranges" "$dir" 0 "is:$listed" none \
    same --survey --list
  row "--survey --list --json: arrays of numbers" "$dir" 0 \
    'like:*"qualifying":2,*"excluded":1,"qualifying_sectors":[[]100,700],"tied_sectors":[[]]}'$'\n' \
    none same --survey --list --json --exclude=101
  crlf shown 'Sector 700' 'PortNumber: 31617' 'FighterCount: 0' \
    'FighterOwner: 0' 'FighterMode: 0' 'Qualifies: yes, a run can pick it'
  row "--survey --sector: a sector that qualifies" "$dir" 0 "is:$shown" \
    none same --survey --sector=700
  row "--survey --sector: kept out by --exclude, exit status 0" "$dir" 0 \
    "last:^Qualifies: no, kept out by --exclude"$'\r$' none same \
    --survey --sector=700 --exclude=700
  row "--survey --sector: no port" "$dir" 0 \
    'is:{"result":"sector","sector":5,"port":0,"fighters":0,"owner":0,"mode":0,"qualifies":false,"reason":"no port"}'$'\n' \
    none same --survey --sector=5 --json
  row "--survey --sector: already has fighters" "$dir" 0 \
    'is:{"result":"sector","sector":102,"port":31003,"fighters":104,"owner":5,"mode":2,"qualifies":false,"reason":"already has fighters (104)"}'$'\n' \
    none same --survey --sector=102 --json
  row "--list without --survey: exit status 2" "$dir" 2 none \
    "is:ramparo: option '--list' goes only with '--survey'$try" same \
    --list /F250
  form=" (a time of day as HH:MM:SS.cc, from 00:00:00.00 to 23:59:59.99, or two joined by a comma)"
  row "--clock=24:00:00.00: exit status 2" "$dir" 2 none \
    "is:ramparo: bad value '24:00:00.00' for option '--clock'$form$try" \
    same --clock=24:00:00.00 /F250
  row "--clock=12:00: exit status 2" "$dir" 2 none \
    "is:ramparo: bad value '12:00' for option '--clock'$form$try" same \
    /F250 --clock=12:00
  row "--clock with --fighters: exit status 2" "$dir" 2 none \
    "is:ramparo: options '--clock' and '--fighters' do not go together$try" \
    same --clock=12:00:00.00 --fighters=5

  # Plan, then apply with the dry run's clock: the same sector and count.
  local what="plan, then apply with --clock" plan clock sector fighters
  check_run "$dir" 0 'like:{"result":"dry-run"*' "$plan_told" same \
    --dry-run --json /F250 || { fail "$what" "the dry run:" "${why[@]}"; return; }
  plan=$(cat "$dir/out")
  clock=$(sed -n 's/.*apply this plan with --clock=//p' "$dir/err")
  sector=$(line_number "$plan" sector)
  fighters=$(line_number "$plan" fighters)
  cp "$dir/before.dat" "$dir/placed.dat"
  put_fields "$dir/placed.dat" "$sector" "$fighters" \
    "$(line_number "$plan" owner)" 1
  row "$what $clock: sector $sector with $fighters fighters, to the byte" \
    "$dir" 0 "like:*\"sector\":$sector,*\"fighters\":$fighters,*\"clock\":\"${clock%%,*}\"*" \
    none "as:$dir/placed.dat" --clock="$clock" --json /F250
}

# --json on the one-sector universe, run from the folder above with -C: one
# object whose numbers are the record's.
test_json_and_directory() {
  local dir=$work/json what="--json -C"
  make_universe "$dir" 700 31617 ||
    { fail "$what" "the fixture could not write the universe"; return; }
  if ! data=$dir check_run "$work" 0 any none any -Cjson /F250 --json; then
    fail "$what" "${why[@]}"
    return
  fi
  local fields want
  fields=$(fields_of "$dir/twdata.dat" 700)
  want='{"result":"done","sector":700,"port":31617,"fighters":'${fields%% *}
  want+=',"owner":-32768,"limit":250,"before":{"fighters":0,"owner":0,"mode":0}}'
  if ! holds "clocked:$want"$'\n' "$work/out"; then
    fail "$what" "${why[@]}"
  elif [ "${fields#* }" != "-32768 1" ]; then
    fail "$what" "the record in the named folder was not written"
  else
    pass "$what: one object, the record's own numbers"
  fi
}

# A limit that holds "&" or "%", typed for cmd.exe three ways: as the
# arguments of `cmd /c` (each one word from this shell), as lines that an
# interactive cmd reads (the way a user types them), and as a line of a .bat
# file. Quotes are tried only the last two ways: Wine writes a Unix argument
# that holds a quote into the Windows command line as \", which the tool
# then gets as a quote. Each run is a dry run on the one-sector universe.
# The limit &H-9 is -9: only when "&H-9" reaches the tool whole, with no
# quote or caret before it, is the count drawn from -9 to -1; where cmd takes
# the "&" as its own, the tool gets "/F" alone ("Invalid command line
# parameters!"), and a quote or a caret in the limit makes it 0 (count 0).
# The limit 1.5% fails with "Type mismatch" only when its "%" arrives; a lost
# "%" leaves 1.5, which runs.
test_limit_typed_for_cmd() {
  local dir=$work/cmd
  make_universe "$dir" 700 31617 ||
    { fail "limit typed for cmd" "the fixture could not write the universe"; return; }
  cp "$ramparo" "$dir/ramparo.exe"
  local sector negative mismatch
  crlf sector 'Sector  700 Targetted for Port Toll Fighters'
  crlf negative '-[1-9]  Fighters Defending Port  31617 ' '' \
    'Nothing was written (dry run).'
  negative="like:$startup$sector$negative"
  mismatch="like:$startup$sector"$'\r\n'"$(report_like 'Type mismatch')"$'\r\n'
  # The limit whole, % and all, in the cause.
  local cause="is:ramparo: the limit '1.5%' does not fit its type mark: % asks"
  cause+=$' for a whole number from -32768 to 32767; nothing was written\n'
  # Wine's cmd now and then fails to start a program on a loaded machine
  # ("ShellExecuteEx failed"), before the tool runs at all: such a try is
  # made again, up to three times in all. The tool's own words never hold
  # that phrase.
  typed() {  # WAY ARGUMENT STATUS OUT ERR: WAY is /c, typed or bat
    local way=$1 argument=$2 try
    for try in 1 2 3; do
      try_typed "$way" "$argument"
      grep -qs 'ShellExecuteEx failed' "$dir/cmd.log" "$dir/err" || break
    done
    if compare "$dir" "$3" "$4" "$5" same; then
      pass "limit typed for cmd: $way $argument"
    else
      fail "limit typed for cmd: $way $argument" "${why[@]}" \
        "$(cat "$dir/cmd.log" 2>/dev/null)"
    fi
  }
  try_typed() {  # WAY ARGUMENT: one try; sets $status
    local way=$1 argument=$2
    rm -f "$dir/out" "$dir/err" "$dir/cmd.log"
    case $way in
      /c)
        (cd "$dir" && "$wine" cmd /c ramparo.exe --dry-run "$argument" \
           </dev/null >out 2>err) ;;
      typed)
        printf '%s\r\n' "ramparo.exe --dry-run $argument >out 2>err" \
          'exit %ERRORLEVEL%' >"$dir/typed.txt"
        (cd "$dir" && "$wine" cmd <typed.txt >cmd.log 2>&1) ;;
      bat)
        printf '%s\r\n' "@ramparo.exe --dry-run $argument" >"$dir/run.bat"
        (cd "$dir" && "$wine" cmd /c run.bat </dev/null >out 2>err) ;;
    esac
    status=$?
  }
  # ^& and "..." keep &H-9 whole; % is %% in a .bat only.
  typed /c    '/F^&H-9'  0 "$negative" "$plan_told"
  typed typed '/F^&H-9'  0 "$negative" "$plan_told"
  typed typed '"/F&H-9"' 0 "$negative" "$plan_told"
  typed bat   '/F^&H-9'  0 "$negative" "$plan_told"
  typed bat   '"/F&H-9"' 0 "$negative" "$plan_told"
  typed /c    '/F1.5%'   13 "$mismatch" "$cause"
  typed typed '/F1.5%'   13 "$mismatch" "$cause"
  typed bat   '/F1.5%%'  13 "$mismatch" "$cause"
}

# Three journalled runs on a universe of three qualifying sectors, then
# three undos: each puts back the newest change left, as its line tells,
# and the bytes are the first ones again. A fourth finds nothing to undo
# and appends nothing: the journal holds the three changes and the three
# undos, each a whole line with its own number and the file's identity
# (the volume's serial and the file's index, which Wine takes from the
# inode).
test_journal_runs_undone_in_turn() {
  local dir=$work/journal_turns what="journal: three runs undone in turn"
  make_universe "$dir" 100 31001 200 31002 300 31003 ||
    { fail "$what" "the fixture could not write the universe"; return; }
  local run line want
  for run in 1 2 3; do
    check_run "$dir" 0 any none any /F250 --journal=changes.log ||
      { fail "$what" "run $run:" "${why[@]}"; return; }
  done
  for run in 3 2 1; do
    line=$(sed -n "${run}p" "$dir/changes.log")
    crlf want "Sector $(line_number "$line" sector): fighters, owner and mode put back to $(line_before "$line")."
    check_run "$dir" 0 "is:$want" none any --undo --journal=changes.log ||
      { fail "$what" "undo of line $run:" "${why[@]}"; return; }
  done
  file_is same "$dir" || { fail "$what" "${why[@]}"; return; }
  local win
  win=$(windows_path "$dir")
  crlf want "Nothing to undo for $win\\twdata.dat in $win\\changes.log."
  check_run "$dir" 1 "is:$want" none same --undo --journal=changes.log ||
    { fail "$what" "fourth undo:" "${why[@]}"; return; }
  local results numbers identities
  results=$(sed 's/.*"result":"\([a-z]*\)"\(,"undoes":\([0-9]*\)\)\{0,1\},.*/\1\3/' \
              "$dir/changes.log" | tr '\n' ' ')
  numbers=$(while read -r line; do printf '%s ' "$(line_number "$line" line)"
            done <"$dir/changes.log")
  identities=$(while read -r line; do line_text "$line" identity; done \
                 <"$dir/changes.log" | sort -u)
  if [ "$(wc -l <"$dir/changes.log")" != 6 ] ||
     [ "$results" != "done done done undone3 undone2 undone1 " ]; then
    fail "$what" "the journal holds $(wc -l <"$dir/changes.log") line ends," \
      "results: $results"
  elif [ "$numbers" != "1 2 3 4 5 6 " ]; then
    fail "$what" "the lines' numbers: $numbers"
  elif ! [[ $identities =~ ^[0-9]+:$(stat -c %i "$dir/twdata.dat")$ ]]; then
    fail "$what" "the lines' identities: $identities," \
      "twdata.dat's inode $(stat -c %i "$dir/twdata.dat")"
  else
    pass "$what: the first bytes back, then nothing to undo (exit 1); 6 lines numbered 1 to 6, one identity"
  fi
}

# Three journalled runs, then --history, --undo=N and --undo=all: the
# history lists the three newest first and names the next undo's; the dry
# run of all decides three steps and writes nothing; two steps, then all,
# give the first bytes back; a count beyond what is left ends with 1, and
# the history then finds none left to undo. The counts that are no count,
# and --history without a journal, are mistakes.
test_undo_steps_and_history() {
  local dir=$work/undo_steps what="undo steps and history"
  make_universe "$dir" 100 31001 200 31002 300 31003 ||
    { fail "$what" "the fixture could not write the universe"; return; }
  local run
  for run in 1 2 3; do
    check_run "$dir" 0 any none any /F250 --journal=changes.log ||
      { fail "$what" "run $run:" "${why[@]}"; return; }
  done
  cp "$dir/twdata.dat" "$dir/placed.dat"
  local listed=$'Line 3 (*not settled: its record is as after it: an undo puts it back; the next --undo takes it.\r\nLine 2 (*\r\nLine 1 (*\r\n3 changes of *twdata.dat in *changes.log.\r\n'
  row "$what: --history lists the three, the next undo's first" "$dir" 0 \
    "like:$listed" none "as:$dir/placed.dat" --history --journal=changes.log
  row "$what: --undo=all --dry-run decides three steps, writes nothing" "$dir" 0 \
    'like:{"result":"undo-steps","dry_run":true,*"steps_done":3,"ran_out":true,*' \
    none "as:$dir/placed.dat" --undo=all --dry-run --json --journal=changes.log
  row "$what: --undo=2 takes two" "$dir" 0 \
    $'like:*\r\n2 steps taken.\r\n' none any --undo=2 --journal=changes.log
  row "$what: --undo=all takes the last, and the first bytes are back" "$dir" 0 \
    $'like:*\r\n1 step taken; no change is left to undo for *' none same \
    --undo=all --journal=changes.log
  row "$what: --undo=1 with none left ends with 1" "$dir" 1 \
    'like:0 steps taken; no change is left*' none same --undo=1 --journal=changes.log
  row "$what: --history finds all settled" "$dir" 0 \
    $'like:*settled by line 6, undone.\r\n3 changes of *; none is left to undo.\r\n' \
    none same --history --journal=changes.log
  [ "$(wc -l <"$dir/changes.log")" = 6 ] ||
    fail "$what: the journal" "$(wc -l <"$dir/changes.log") lines, not 6"
  local mistake
  for mistake in "--undo=0" "--undo=x"; do
    row "$what: $mistake is a mistake" "$dir" 2 none \
      "like:ramparo: bad value '${mistake#--undo=}' for option '--undo' (a count of changes from 1 to 1000000, or all)*" \
      same "$mistake" --journal=changes.log
  done
  row "$what: --history without --journal is a mistake" "$dir" 2 none \
    "like:ramparo: option '--history' needs --journal=FILE*" same --history
}

# The undo judges the record by what it holds when it comes, on two runs'
# changes: each row is the newest change's record as found (as the run left
# it, as before the run, torn between the two, changed since by the game),
# the exit status, what the undo says and the result its settling line and
# its dry run's JSON give. A dry run writes and appends nothing; the undo
# appends line 3, which settles line 2, and the next undo goes on to line 1.
test_undo_table() {
  local what="undo table" row_number=0
  undo_row() {  # NAME FIELDS STATUS RESULT DRY-RESULT MESSAGE PUT-BACK
    local name="$what: $1" fields=$2 want=$3 result=$4 dry_result=$5
    local message=$6 put_back=$7 dir
    row_number=$((row_number + 1))
    dir=$work/undo_table/$row_number
    make_universe "$dir" 100 31001 200 31002 ||
      { fail "$name" "the fixture could not write the universe"; return; }
    check_run "$dir" 0 any none any /F250 --journal=changes.log &&
      check_run "$dir" 0 any none any /F250 --journal=changes.log ||
      { fail "$name" "a run:" "${why[@]}"; return; }
    local first second sector fighters
    first=$(line_number "$(sed -n 1p "$dir/changes.log")" sector)
    second=$(sed -n 2p "$dir/changes.log")
    sector=$(line_number "$second" sector)
    fighters=$(line_number "$second" fighters)
    case $fields in
      after) ;;
      torn) put_fields "$dir/twdata.dat" "$sector" "$fighters" 0 0 ;;
      *) put_fields "$dir/twdata.dat" "$sector" $fields ;;
    esac
    cp "$dir/twdata.dat" "$dir/found.dat"
    cp "$dir/changes.log" "$dir/journal.found"
    message=${message//\{s\}/$sector}
    message=${message//\{f\}/$fighters}
    message=${message//\{o\}/$(line_number "$second" owner)}
    # A change left as it is is told on standard error too.
    local told=none dry_told=none
    if [ "$want" != 0 ]; then
      told="is:ramparo: s${message#S}"
      told="${told%.}"$'\n'
      dry_told="is:ramparo: s${message#S}"
      dry_told="${dry_told%%; nothing was undone*}; an undo would leave it as it is"$'\n'
    fi
    crlf message "$message"
    local file=as:$dir/found.dat settles next
    [ "$put_back" = yes ] && file=any
    crlf next "Sector $first: fighters, owner and mode put back to 0, 0, 0."
    if ! check_run "$dir" "$want" "like:*\"result\":\"$dry_result\"*" \
         "$dry_told" "as:$dir/found.dat" --undo --dry-run --json \
         --journal=changes.log; then
      fail "$name" "dry run:" "${why[@]}"
    elif ! cmp -s "$dir/journal.found" "$dir/changes.log"; then
      fail "$name" "the dry run appended to the journal"
    elif ! check_run "$dir" "$want" "is:$message" "$told" "$file" \
           --undo --journal=changes.log; then
      fail "$name" "${why[@]}"
    elif settles=$(sed -n 3p "$dir/changes.log")
         [ "$(line_text "$settles" result)" != "$result" ] ||
         [ "$(line_number "$settles" undoes)" != 2 ] ||
         [ "$(line_number "$settles" line)" != 3 ] ||
         [ "$(wc -l <"$dir/changes.log")" != 3 ]; then
      fail "$name" "the journal:" "$(cat "$dir/changes.log")"
    elif [ "$put_back" = yes ] &&
         [ "$(fields_of "$dir/twdata.dat" "$sector")" != "0 0 0" ]; then
      fail "$name" "sector $sector was not put back"
    elif ! check_run "$dir" 0 "is:$next" none any --undo --journal=changes.log; then
      fail "$name" "the next undo:" "${why[@]}"
    else
      pass "$name: exit status $want, \"$result\" settles line 2, the next undo puts back line 1"
    fi
  }
  undo_row "as the run left it" after 0 undone would-undo \
    'Sector {s}: fighters, owner and mode put back to 0, 0, 0.' yes
  undo_row "as before the run" "0 0 0" 0 already-as-before already-as-before \
    'Sector {s} already holds what it held before that run (fighters 0, owner 0, mode 0); nothing was written.' no
  undo_row "torn" torn 0 undone-torn would-undo-torn \
    "Sector {s}'s record was found torn, some of its fields as before that run and some as after it; fighters, owner and mode put back to 0, 0, 0." yes
  # The game moves in 1000 fighters, a count that no run with /F250 draws.
  undo_row "changed since" "1000 -32768 1" 1 not-undone not-undone \
    'Sector {s} has changed since that run (found fighters 1000, owner -32768, mode 1; expected {f}, {o}, 1); nothing was undone. The next --undo goes on to the change before it.' no
}

# A journal that is not there: in a folder that is not there it fails the
# run and its dry run before twdata.dat is written, the cause naming the
# journal; an undo says that it does not exist. Nothing is made.
test_journal_not_there() {
  local dir=$work/journal_missing what="journal in a missing folder"
  make_universe "$dir" 700 31617 ||
    { fail "$what" "the fixture could not write the universe"; return; }
  local win cause dry
  win=$(windows_path "$dir")
  cause="is:ramparo: cannot create the journal $win\\none\\changes.log: Path"
  cause+=$' not found (ERROR_PATH_NOT_FOUND); nothing was written\n'
  for dry in "" --dry-run; do
    if ! check_run "$dir" 76 "last:$(report_pattern 'Path not found')" \
         "$cause" same /F250 '--journal=none\changes.log' $dry; then
      fail "$what ${dry:-run}" "${why[@]}"
    elif [ -e "$dir/none" ]; then
      fail "$what ${dry:-run}" "the folder was made"
    else
      pass "$what ${dry:-run}: 76 Path not found, twdata.dat unchanged, the journal named"
    fi
  done

  local journal want
  for journal in changes.log 'none\changes.log'; do
    crlf want "The journal $win\\$journal does not exist; nothing was undone."
    if ! check_run "$dir" 1 "is:$want" any same --undo "--journal=$journal"; then
      fail "undo with no journal $journal" "${why[@]}"
    elif [ -e "$dir/changes.log" ] || [ -e "$dir/none" ]; then
      fail "undo with no journal $journal" "a journal or a folder was made"
    else
      pass "undo with no journal $journal: exit status 1, \"does not exist\", nothing made"
    fi
  done
}

# A journal that is twdata.dat, under any letter case, or the file that
# standard output or standard error goes to, is refused before anything is
# opened for writing: exit status 2, the run and its dry run alike, and
# nothing written to twdata.dat or to the output. The output goes where
# cmd.exe sends it: a file that a Unix shell opened has no name that Wine
# could give the tool.
test_journal_refused() {
  local dir=$work/journal_refused what="journal refused"
  make_universe "$dir" 700 31617 ||
    { fail "$what" "the fixture could not write the universe"; return; }
  cp "$ramparo" "$dir/ramparo.exe"
  local win
  win=$(windows_path "$dir")
  refused() {  # NAME WORDS ARGUMENTS...
    local name=$1 words=$2 dry
    shift 2
    for dry in "" --dry-run; do
      local try
      for try in 1 2 3; do  # Wine's failures to start, as in the test above
        rm -f "$dir/out" "$dir/err"
        (cd "$dir" && "$wine" cmd /c ramparo.exe "$@" $dry '>out' '2>err' \
           </dev/null >cmd.log 2>&1)
        status=$?
        grep -qs 'ShellExecuteEx failed' "$dir/cmd.log" || break
      done
      if compare "$dir" 2 none \
           "is:ramparo: $words"$'\nTry \'ramparo --help\'.\n' same; then
        pass "$what: $name $dry"
      else
        fail "$what: $name $dry" "${why[@]}"
      fi
    done
  }
  local itself="the journal $win\\twdata.dat is twdata.dat itself; give the"
  itself+=" journal a file of its own"
  local log="; keep the journal and the log in different files"
  refused "twdata.dat for a run" "$itself" /F250 --journal=twdata.dat
  refused "twdata.dat for an undo" "$itself" --undo --journal=twdata.dat
  refused "TWDATA.DAT" "$itself" /F250 "--journal=$win\\TWDATA.DAT"
  refused "standard output" \
    "the journal $win\\out is the file that standard output goes to$log" \
    /F250 --journal=out
  refused "standard error" \
    "the journal $win\\err is the file that standard error goes to$log" \
    --undo --journal=err
}

# A line cut short by a crash in its write, before any change it could
# name, is passed over and told; the undo puts back the change above it and
# its own line stands alone after the cut one.
test_journal_cut_short() {
  local dir=$work/journal_cut what="journal cut short"
  make_universe "$dir" 700 31617 ||
    { fail "$what" "the fixture could not write the universe"; return; }
  check_run "$dir" 0 any none any /F250 --journal=changes.log ||
    { fail "$what" "the run:" "${why[@]}"; return; }
  local line cut settles passed
  line=$(head -n 1 "$dir/changes.log")
  cut=${line:0:80}
  printf '%s' "$cut" >>"$dir/changes.log"
  passed="is:ramparo: passed over line 2 of the journal $(windows_path "$dir")"
  passed+="\\changes.log: a crash cut it short, before any change it could name"
  passed+=$' was made\n'
  if ! check_run "$dir" 0 "is:$put_back_700" "$passed" same \
       --undo --journal=changes.log; then
    fail "$what" "${why[@]}"
  elif settles=$(sed -n 3p "$dir/changes.log")
       [ "$(sed -n 2p "$dir/changes.log")" != "$cut" ] ||
       [ "$(line_text "$settles" result)" != undone ] ||
       [ "$(line_number "$settles" line)" != 3 ] ||
       [ "$(line_number "$settles" undoes)" != 1 ]; then
    fail "$what" "the journal:" "$(cat "$dir/changes.log")"
  else
    pass "$what: line 2 passed over and told, line 1 undone, the undo's line 3 on its own"
  fi
}

# The journal names twdata.dat by its final path, a link in its own name
# followed, and an undo through another name of the file (a hard link in
# another folder) finds the change by the file's identity.
test_journal_through_links() {
  local dir=$work/journal_links what="journal through links"
  make_universe "$dir/game" 700 31617 ||
    { fail "$what" "the fixture could not write the universe"; return; }
  mv "$dir/game/twdata.dat" "$dir/game/data.bin"
  ln -s game/data.bin "$dir/twdata.dat"
  mkdir -p "$dir/other"
  ln "$dir/game/data.bin" "$dir/other/twdata.dat"
  check_run "$dir" 0 any none any /F250 --journal=changes.log ||
    { fail "$what" "the run:" "${why[@]}"; return; }
  local file want
  file=$(line_text "$(head -n 1 "$dir/changes.log")" file)
  want=$(windows_path "$dir/game")'\data.bin'
  want=${want//\\/\\\\}
  if [ "$file" != "$want" ]; then
    fail "$what" "the journal names $file, wanted $want"
  elif ! check_run "$dir" 0 "is:$put_back_700" none any \
         -Cother --undo --journal=changes.log; then
    fail "$what" "the undo:" "${why[@]}"
  elif ! cmp -s "$dir/game/before.dat" "$dir/game/data.bin"; then
    fail "$what" "the file is not as it was"
  else
    pass "$what: the file's final path in the journal, undone through a hard link"
  fi
}

# The journal names twdata.dat by its canonical path: a run given the
# folder in capitals with the drive letter in small is undone by a run that
# gives it all in small letters, and by one inside it without -C.
test_journal_file_in_another_case() {
  local top=$work/journal_case dir=$work/journal_case/Game
  local what="journal: the folder in another letter case"
  make_universe "$dir" 700 31617 ||
    { fail "$what" "the fixture could not write the universe"; return; }
  local win upper way file
  win=$(windows_path "$dir")
  upper=${win^^}
  upper=${upper,}
  file="\"file\":\"${win//\\/\\\\}\\\\twdata.dat\""
  for way in "-C${win,,}" inside; do
    cp "$dir/before.dat" "$dir/twdata.dat"
    rm -f "$top/changes.log"
    if ! data=$dir check_run "$top" 0 any none any "-C$upper" /F250 \
         --journal=changes.log; then
      fail "$what" "the run with -C$upper:" "${why[@]}"
    elif ! grep -qF "$file" "$top/changes.log"; then
      fail "$what" "the journal does not hold $file:" "$(cat "$top/changes.log")"
    elif [ "$way" = inside ] &&
         ! check_run "$dir" 0 "is:$put_back_700" none same \
           --undo '--journal=..\changes.log'; then
      fail "$what" "undo from inside:" "${why[@]}"
    elif [ "$way" != inside ] &&
         ! data=$dir check_run "$top" 0 "is:$put_back_700" none same \
           "$way" --undo --journal=changes.log; then
      fail "$what" "undo $way:" "${why[@]}"
    elif [ "$way" = inside ]; then
      pass "$what: undone from inside the folder"
    else
      pass "$what: undone with -C in small letters"
    fi
  done
}

# A folder's name beyond ASCII: the line names it in UTF-8 as it is, and
# the undo finds it by that name alone, also after another JSON tool wrote
# it with \u escapes.
test_journal_names_in_utf8() {
  local top=$work/journal_utf8 name=$'caf\xc3\xa9 \xe4\xb8\xad'
  local dir=$top/$name what="journal: a folder named in UTF-8"
  make_universe "$dir" 700 31617 ||
    { fail "$what" "the fixture could not write the universe"; return; }
  # Named with -C from the folder above: the arguments are read wide, so
  # that 中 arrives whatever the console's code page.
  if ! data=$dir check_run "$top" 0 any none any /F250 "-C$name" \
       '--journal=changes.log'; then
    fail "$what" "the run:" "${why[@]}"
    return
  elif ! grep -qF "\\\\$name\\\\twdata.dat\"" "$top/changes.log"; then
    fail "$what" "the journal does not name $name in UTF-8:" \
      "$(cat "$top/changes.log")"
    return
  fi
  # As `jq -a` writes it, and without the identity: found by its name.
  sed -i -e 's/\xc3\xa9/\\u00e9/; s/\xe4\xb8\xad/\\u4e2d/' \
    -e 's/,"identity":"[0-9:]*"//' "$top/changes.log"
  row "$what: named as it is, and undone after \\u00e9 and \\u4e2d stood for it" \
    "$dir" 0 any any same --undo '--journal=..\changes.log'
}

# The journal's lines as on Linux: each one JSON object, ended by a line
# feed alone, with its keys in their order and the record's own numbers;
# only the time is free.
test_journal_format() {
  local dir=$work/journal_format what="journal format"
  make_universe "$dir" 700 31617 ||
    { fail "$what" "the fixture could not write the universe"; return; }
  local fighters
  check_run "$dir" 0 any none any /F250 --journal=changes.log &&
    fighters=$(fields_of "$dir/twdata.dat" 700) &&
    check_run "$dir" 0 any none same --undo --journal=changes.log ||
    { fail "$what" "${why[@]}"; return; }
  fighters=${fighters%% *}
  local file
  file=$(windows_path "$dir")'\twdata.dat'
  file=${file//\\/\\\\}
  local head='{"time":"T","file":"'$file'","identity":"I","line":'
  local record='"sector":700,"port":31617'
  local zero='{"fighters":0,"owner":0,"mode":0}'
  local placed='{"fighters":'$fighters',"owner":-32768,"mode":1}'
  local stamp='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{2}Z'
  local made=$head'1,"result":"done",'$record',"fighters":'$fighters
  made+=',"owner":-32768,"limit":250,"clock":"C","before":'$zero',"after":'$placed'}'
  local undone=$head'2,"result":"undone","undoes":1,'$record',"before":'$placed
  undone+=',"after":'$zero'}'
  if ! printf '%s\n' "$made" "$undone" |
       cmp -s - <(sed -E 's/^\{"time":"'"$stamp"'",/{"time":"T",/
                          s/,"identity":"[0-9]+:[0-9]+",/,"identity":"I",/
                          s/'"$clock_tail"',/,"clock":"C",/' \
                    "$dir/changes.log")
  then
    fail "$what" "the journal:" "$(od -c "$dir/changes.log" | head -30)"
  else
    pass "$what: one object a line, LF-ended, the keys of Linux in their order"
  fi
}

# The slips of a hurried sysop, as on Linux: repeated options, limits
# typed in haste, near-miss option names and blanks in lists. Each row as
# for the options above; the notes stand on standard error, and in the
# JSON's "notes".
test_slips() {
  local dir=$work/slips try=$'\nTry \'ramparo --help\'.\n'
  make_universe "$dir/game" 700 31617 ||
    { fail "slips" "the fixture could not write the universe"; return; }
  local game=$dir/game dry survey placed note
  data=$game
  crlf dry 'Nothing was written (dry run).'
  # -C again goes on from the folder before, unless it names a drive.
  row "-C twice: the second from the first" "$dir" 0 "like:*$dry" \
    "$plan_told" same -C "$(windows_path "$dir")" -C game --dry-run /F250
  row "-C twice: a drive's path stands alone" "$dir" 0 "like:*$dry" \
    "$plan_told" same -C nowhere -C "$(windows_path "$game")" --dry-run /F250
  unset data
  crlf survey 'Sectors with a port: 0' \
    'Of those, with no fighters (a run can pick them): 0' \
    'Sectors with fighters tied to their own port: 0' \
    'Left out by --exclude, with a port and no fighters: 1'
  row "--exclude twice: both lists kept out" "$game" 1 "is:$survey" none \
    same --survey --exclude=700 --exclude=1-10
  row "--exclude with blanks in the list" "$game" 1 "is:$survey" none same \
    --survey "--exclude=1-10, 690 - 710"
  row "--sector twice with two sectors: refused" "$game" 2 none \
    "is:ramparo: --sector is given twice, as 700 and 5$try" same \
    --sector=700 --sector=5 --fighters=1
  row "--journal twice with two files: refused" "$game" 2 none \
    "is:ramparo: --journal is given twice, as a.log and b.log$try" same \
    --journal=a.log --journal=b.log /F250
  row "near miss: --DryRun" "$game" 2 none \
    "is:ramparo: unknown option '--DryRun' (did you mean '--dry-run'?)$try" \
    same --DryRun /F250
  row "a blank after the prefix: no limit, and how to write it" "$game" 2 \
    $'is:Invalid command line parameters!\r\n' \
    $'is:ramparo: the limit \'/F\' has no number; write it without a blank: /F250\n' \
    same /F 250
  # The classic run, told: "250" is the limit 0.
  cp "$game/before.dat" "$dir/placed.dat"
  put_fields "$dir/placed.dat" 700 0 -32768 1
  note="the limit '250' does not begin with /F; read from its third character, it is 0 (did you mean /F250?)"
  placed='{"result":"done","notes":["'"$note"'"],"sector":700,"port":31617,'
  placed+='"fighters":0,"owner":-32768,"limit":0,'
  placed+='"before":{"fighters":0,"owner":0,"mode":0}}'
  row "a limit without /F: the classic run, and a note" "$game" 0 \
    "clocked:$placed"$'\n' "is:ramparo: $note"$'\n' "as:$dir/placed.dat" --json 250
}

# The replies that say what the run knew: the journal line that a run and
# an undo appended, in their JSON, and a text file under twdata.dat's name,
# which no sector's record fits in.
test_replies() {
  local dir=$work/replies what="replies"
  make_universe "$dir" 700 31617 ||
    { fail "$what" "the fixture could not write the universe"; return; }
  row "$what: a journalled run names its journal line" "$dir" 0 \
    'like:{"result":"done",*,"journal_line":1,"clock":*}'$'\n' none any \
    --json --journal=changes.log /F250
  row "$what: its undo names the change's line and its own" "$dir" 0 \
    'like:{"result":"undone",*,"line":1,"journal_line":2,*}'$'\n' none \
    "as:$dir/before.dat" --json --journal=changes.log --undo
  row "$what: a dry run appends no line and names none" "$dir" 0 \
    'like:{"result":"dry-run",*"mode":0},"clock":*}'$'\n' \
    'like:ramparo: drawn at *: apply this plan with --clock=*'$'\n' same \
    --json --journal=changes.log --dry-run /F250

  dir=$work/replies_text
  mkdir -p "$dir"
  local text=''
  while [ ${#text} -lt 2113 ]; do text+='# Ramparo: port toll fighters. '; done
  printf '%s' "${text:0:2113}" >"$dir/twdata.dat"
  cp "$dir/twdata.dat" "$dir/before.dat"
  local short="twdata.dat is 2,113 bytes, too short to hold any sector's"
  short+=" record; is it the game's data file?"
  row "$what: a text file under twdata.dat's name, exit status 1" "$dir" 1 \
    "is:$startup"$'No sector with a port and no fighters was found.\r\n' \
    "is:ramparo: $short"$'\n' same /F250
  row "$what: a text file under twdata.dat's name, with --json" "$dir" 1 \
    "clocked:{\"result\":\"no-sector\",\"file_found\":true,\"reason\":\"$short\"}"$'\n' \
    "is:ramparo: $short"$'\n' same --json /F250
}

# Standard handles missing, as a parent that gives none starts the tool,
# each row some of them, beside a record that another program holds
# locked: the run and the undo wait, tell it on standard error where there
# is one, and fail with 70, and neither twdata.dat nor the journal takes a
# byte of what was meant for a stream. (Unix descriptors closed in front of
# Wine are not the same: Wine's own loader takes their numbers first.)
test_missing_handles() {
  local missing row=0 what="missing standard handles" exe
  exe="$(windows_path "$(dirname "$ramparo")")\\$(basename "$ramparo")"
  # Holds sector 700's record locked until $1/release exists.
  hold_record() {
    rm -f "$1/ready" "$1/release"
    (cd "$1" && exec "$wine" "$fixture" lock twdata.dat \
       "$(record_offset 700)" "$record_size" ready release) &
    holder=$!
    local i
    for ((i = 0; i < 600; i++)); do
      [ -e "$1/ready" ] && return 0
      sleep 0.1
    done
    return 1
  }
  # Runs ramparo.exe in $1 with the handles $2 missing and the rest of the
  # arguments; compares status 70 and both files with what they held.
  missing_row() {
    local dir=$1 missing=$2 name=$3
    shift 3
    cp "$dir/twdata.dat" "$dir/found.dat"
    cp "$dir/changes.log" "$dir/journal.found"
    if ! hold_record "$dir"; then
      fail "$name" "the holder did not lock the record"
    else
      (cd "$dir" && "$wine" "$fixture" without "$missing" "$exe" "$@" \
         </dev/null >out 2>err)
      status=$?
      if [ "$status" != 70 ]; then
        fail "$name" "exit status $status, expected 70"
      elif ! cmp -s "$dir/found.dat" "$dir/twdata.dat"; then
        fail "$name" "twdata.dat changed: $(cmp -l "$dir/found.dat" "$dir/twdata.dat" | head -5)"
      elif ! cmp -s "$dir/journal.found" "$dir/changes.log"; then
        fail "$name" "the journal changed: $(od -c "$dir/changes.log" | head -5)"
      else
        pass "$name: 70, twdata.dat and the journal byte for byte as they were"
      fi
    fi
    touch "$dir/release"
    wait "$holder"
  }
  for missing in in out err in,out in,err out,err in,out,err \
                 stale,in,out,err; do
    row=$((row + 1))
    local dir=$work/missing/$row
    make_universe "$dir" 700 31617 && mkdir -p "$dir/other" &&
      cp "$dir/twdata.dat" "$dir/other/twdata.dat" ||
      { fail "$what $missing" "the fixture could not write the universe"; continue; }
    # A journal that holds another folder's line, for the run to keep.
    check_run "$dir/other" 0 any none any /F250 '--journal=..\changes.log' ||
      { fail "$what $missing" "the first run:" "${why[@]}"; continue; }
    missing_row "$dir" "$missing" "$what $missing: a run" \
      --wait=0.2 /F250 --journal=changes.log
    check_run "$dir" 0 any none any /F250 --journal=changes.log ||
      { fail "$what $missing" "the run to undo:" "${why[@]}"; continue; }
    missing_row "$dir" "$missing" "$what $missing: an undo" \
      --undo --wait=0.2 --journal=changes.log
  done
}

test_invalid_command_line
test_planning
test_missing_handles
test_whole_run
test_what_stops_a_run
test_missing_folder
test_options_that_write_nothing
test_choices
test_slips
test_json_and_directory
test_limit_typed_for_cmd
test_journal_runs_undone_in_turn
test_undo_steps_and_history
test_undo_table
test_replies
test_journal_not_there
test_journal_refused
test_journal_cut_short
test_journal_through_links
test_journal_file_in_another_case
test_journal_names_in_utf8
test_journal_format

echo "# $((count - failures)) of $count end-to-end tests passed under Wine"
[ "$failures" = 0 ]
