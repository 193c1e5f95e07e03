#!/usr/bin/env bash
# End-to-end tests of ramparo.exe under Wine, with standard output
# redirected to a file: the exact bytes it writes, its exit status, and
# what it does to twdata.dat and to the journal of its changes.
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

# The fields of "before" in the journal line $1, as an undo tells them.
line_before() {
  local n='\(-\{0,1\}[0-9]*\)'
  printf '%s\n' "$1" |
    sed -n "s/.*\"before\":{\"fighters\":$n,\"owner\":$n,\"mode\":$n}.*/\\1, \\2, \\3/p"
}

# The report line of a failure: message, module name and a location.
report_pattern() {
  printf '^%s in module RAMPARO  at address [0-9A-F]{4}:[0-9A-F]{4}\r$' "$1"
}

# The start-up screen as redirected output shows it.
startup_text() {
  printf '%s\r\n' \
    'Ramparo v1.00 - A TW2002 Port Fighters Generator.' \
    'Help: ramparo --help | Free software for TW2002 sysops' \
    'If you find this program useful, please make a donation to the author.' \
    '' \
    'Opening Twdata.Dat for input/output...'
}

test_invalid_command_line() {
  local dir=$work/invalid
  mkdir -p "$dir"
  run_ramparo "$dir"
  if [ "$status" != 2 ]; then
    fail "invalid command line" "exit status $status, expected 2"
  elif ! printf 'Invalid command line parameters!\r\n' | cmp -s - "$dir/out"; then
    fail "invalid command line" "output: $(od -c "$dir/out" | head -5)"
  else
    pass "invalid command line: exact bytes, exit status 2"
  fi
}

test_whole_run() {
  local dir=$work/whole sector=700 port=31617
  mkdir -p "$dir"
  (cd "$dir" && "$wine" "$fixture" universe twdata.dat "$sector" "$port") ||
    { fail "whole run" "the fixture could not write the universe"; return; }
  cp "$dir/twdata.dat" "$dir/before.dat"
  run_ramparo "$dir" /F250
  if [ "$status" != 0 ]; then
    fail "whole run" "exit status $status, expected 0" "$(cat "$dir/out")"
    return
  fi
  # The only free count: the fighters, below the limit of 250.
  local line fighters
  line=$(sed -n '7p' "$dir/out" | tr -d '\r')
  fighters=$(printf '%s' "$line" |
             sed -n 's/^ \([0-9]\{1,3\}\)  Fighters Defending Port  31617 $/\1/p')
  if [ -z "$fighters" ] || [ "$fighters" -ge 250 ]; then
    fail "whole run" "no fighter line with a count below 250: '$line'"
    return
  fi
  if ! { startup_text
         printf '%s\r\n' "Sector  $sector Targetted for Port Toll Fighters" \
           " $fighters  Fighters Defending Port  $port " '' 'Done! '
       } | cmp -s - "$dir/out"; then
    fail "whole run" "output differs:" "$(od -c "$dir/out" | head -40)"
    return
  fi
  # Only the three fighter fields of that sector's record may have changed.
  local record changed=$sector
  changed_record "whole run" "$dir/before.dat" "$dir/twdata.dat" || return
  if [ "$sector" != "$changed" ]; then
    fail "whole run" "sector $sector changed, expected $changed"
    return
  fi
  local got_count got_owner got_mode got_port
  got_count=$(field "$dir/twdata.dat" $((record + fighters_offset)))
  got_owner=$(field "$dir/twdata.dat" $((record + owner_offset)))
  got_mode=$(field "$dir/twdata.dat" $((record + mode_offset)))
  got_port=$(field "$dir/twdata.dat" $((record + port_offset)))
  if [ "$got_count" != "$fighters" ] || [ "$got_owner" != -32768 ] ||
     [ "$got_mode" != 1 ] || [ "$got_port" != "$port" ]; then
    fail "whole run" "record holds count $got_count owner $got_owner" \
      "mode $got_mode port $got_port; expected $fighters -32768 1 $port"
    return
  fi
  pass "whole run: sector $sector, $fighters fighters, only the fighter fields changed"
}

test_directory_of_that_name() {
  local dir=$work/directory
  mkdir -p "$dir/twdata.dat"
  run_ramparo "$dir" /F250
  if [ "$status" != 75 ]; then
    fail "directory named twdata.dat" "exit status $status, expected 75"
  elif ! { startup_text; printf '\r\n'; } | cmp -s -n "$(( $(startup_text | wc -c) + 2 ))" - "$dir/out"; then
    fail "directory named twdata.dat" "the report does not follow the start-up text"
  elif ! tail -n 1 "$dir/out" | LC_ALL=C grep -Eq "$(report_pattern 'Path/File access error')"; then
    fail "directory named twdata.dat" "report: $(tail -n 1 "$dir/out")"
  elif [ ! -d "$dir/twdata.dat" ]; then
    fail "directory named twdata.dat" "the directory went away"
  else
    pass "directory named twdata.dat: 75 Path/File access error"
  fi
}

test_file_held_without_sharing() {
  local dir=$work/held
  mkdir -p "$dir"
  (cd "$dir" && "$wine" "$fixture" universe twdata.dat 10 77) ||
    { fail "file held without sharing" "the fixture could not write the universe"; return; }
  cp "$dir/twdata.dat" "$dir/before.dat"
  (cd "$dir" && exec "$wine" "$fixture" hold twdata.dat ready release) &
  local holder=$!
  local i
  for ((i = 0; i < 600; i++)); do
    [ -e "$dir/ready" ] && break
    sleep 0.1
  done
  if [ ! -e "$dir/ready" ]; then
    touch "$dir/release"
    wait "$holder"
    fail "file held without sharing" "the holder did not open the file"
    return
  fi
  run_ramparo "$dir" /F250
  touch "$dir/release"
  wait "$holder"
  if [ "$status" != 70 ]; then
    fail "file held without sharing" "exit status $status, expected 70" "$(cat "$dir/out")"
  elif ! tail -n 1 "$dir/out" | LC_ALL=C grep -Eq "$(report_pattern 'Permission denied')"; then
    fail "file held without sharing" "report: $(tail -n 1 "$dir/out")"
  elif ! cmp -s "$dir/before.dat" "$dir/twdata.dat"; then
    fail "file held without sharing" "twdata.dat changed"
  else
    pass "file held without sharing: 70 Permission denied"
  fi
}

# The options that write nothing, each on the same one-sector universe: the
# exit status, what the run prints, and twdata.dat unchanged.
test_options_that_write_nothing() {
  local dir=$work/options
  mkdir -p "$dir"
  (cd "$dir" && "$wine" "$fixture" universe twdata.dat 700 31617) ||
    { fail "options" "the fixture could not write the universe"; return; }
  cp "$dir/twdata.dat" "$dir/before.dat"
  local failed=0
  check() {  # NAME STATUS EXPECTED-OUT EXPECTED-ERR ARGUMENTS...
    local name=$1 want=$2 out=$3 err=$4
    shift 4
    run_ramparo "$dir" "$@"
    if [ "$status" != "$want" ]; then
      fail "option $name" "exit status $status, expected $want"
    elif [[ $(cat "$dir/out") != $out ]]; then
      fail "option $name" "output: $(od -c "$dir/out" | head -8)"
    elif [ "$(cat "$dir/err")" != "$err" ]; then
      fail "option $name" "standard error: $(cat "$dir/err")"
    elif ! cmp -s "$dir/before.dat" "$dir/twdata.dat"; then
      fail "option $name" "twdata.dat changed"
    else
      return 0
    fi
    failed=1
  }
  local cr=$'\r'
  check --dry-run 0 "*${cr}
Nothing was written (dry run).${cr}" "" --dry-run /F250
  check --survey 0 "Sectors with a port: 1${cr}
Of those, with no fighters (a run can pick them): 1${cr}
Sectors with fighters tied to their own port: 0${cr}" "" --survey
  check "/F250 --dry-run" 0 "*${cr}
Nothing was written (dry run).${cr}" "" /F250 --dry-run
  check --HELP 2 "" "ramparo: unknown option '--HELP'
Try 'ramparo --help'." --HELP
  check "/F250 --bogus" 2 "" "ramparo: unknown option '--bogus'
Try 'ramparo --help'." /F250 --bogus
  check /? 0 "Usage: ramparo *" "" "/?"
  check "--help x" 0 "Usage: ramparo *" "" --help x
  [ "$failed" = 0 ] &&
    pass "options that write nothing: --dry-run before and after the limit, --survey, --HELP, --bogus after the limit, /?, --help x"
}

# --json on the one-sector universe, run from the folder above with -C: one
# object whose numbers are the record's.
test_json_and_directory() {
  local dir=$work/json
  mkdir -p "$dir"
  (cd "$dir" && "$wine" "$fixture" universe twdata.dat 700 31617) ||
    { fail "--json -C" "the fixture could not write the universe"; return; }
  run_ramparo "$work" -Cjson /F250 --json
  local record text fighters
  record=$(record_offset 700)
  text=$(cat "$work/out")
  fighters=$(field "$dir/twdata.dat" $((record + fighters_offset)))
  local want='{"result":"done","sector":700,"port":31617,"fighters":'$fighters
  want+=',"owner":-32768,"limit":250,"before":{"fighters":0,"owner":0,"mode":0}}'
  if [ "$status" != 0 ]; then
    fail "--json -C" "exit status $status, expected 0" "$text"
  elif [ "$text" != "$want" ]; then
    fail "--json -C" "output: $text" "wanted: $want"
  elif [ "$(field "$dir/twdata.dat" $((record + mode_offset)))" != 1 ]; then
    fail "--json -C" "the record in the named folder was not written"
  else
    pass "--json -C: one object, the record's own numbers"
  fi
}

# In a folder without twdata.dat a run changes nothing and makes nothing.
test_fruitless_run_leaves_no_file() {
  local dir=$work/empty
  mkdir -p "$dir"
  run_ramparo "$dir" /F250
  if [ "$status" != 53 ]; then
    fail "no twdata.dat" "exit status $status, expected 53" "$(cat "$dir/out")"
  elif ! tail -n 1 "$dir/out" |
       grep -q '^File not found in module RAMPARO  at address 0011:0016'$'\r''$'; then
    fail "no twdata.dat" "last line: $(tail -n 1 "$dir/out")"
  elif ! grep -q '^ramparo: there is no twdata.dat (in any letter case) in .*; nothing was changed or created'$'\r''\{0,1\}$' "$dir/err"; then
    fail "no twdata.dat" "standard error: $(cat "$dir/err")"
  elif [ -e "$dir/twdata.dat" ]; then
    fail "no twdata.dat" "an empty twdata.dat was left behind"
  else
    pass "no twdata.dat: 53 File not found, told, nothing left behind"
  fi
  # One dash for two is refused, never read as the limit "RY-R".
  make_universe "$dir" 700 31617 || { fail "one dash" "no universe"; return; }
  run_ramparo "$dir" -dry-run /F250
  if [ "$status" != 2 ]; then
    fail "one dash for two" "exit status $status, expected 2" "$(cat "$dir/err")"
  elif ! grep -q "^ramparo: unknown option '-dry-run' (did you mean '--dry-run'?)" "$dir/err"; then
    fail "one dash for two" "standard error: $(cat "$dir/err")"
  elif ! cmp -s "$dir/twdata.dat" "$dir/before.dat"; then
    fail "one dash for two" "twdata.dat changed"
  else
    pass "one dash for two: -dry-run refused with exit status 2, twdata.dat as it was"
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
  mkdir -p "$dir"
  (cd "$dir" && "$wine" "$fixture" universe twdata.dat 700 31617) ||
    { fail "limit typed for cmd" "the fixture could not write the universe"; return; }
  cp "$dir/twdata.dat" "$dir/before.dat"
  cp "$ramparo" "$dir/ramparo.exe"
  local failed=0 sector_line='Sector  700 Targetted for Port Toll Fighters'
  try() {  # WAY ARGUMENT WANT: WAY is /c, typed or bat; WANT negative or mismatch
    local way=$1 argument=$2 want=$3 name="$1 $2"
    rm -f "$dir/out" "$dir/err"
    case $way in
      /c)
        (cd "$dir" && "$wine" cmd /c ramparo.exe --dry-run "$argument" \
           </dev/null >out 2>err)
        status=$? ;;
      typed)
        printf '%s\r\n' "ramparo.exe --dry-run $argument >out 2>err" \
          'exit %ERRORLEVEL%' >"$dir/typed.txt"
        (cd "$dir" && "$wine" cmd <typed.txt >cmd.log 2>&1)
        status=$? ;;
      bat)
        printf '%s\r\n' "@ramparo.exe --dry-run $argument" >"$dir/run.bat"
        (cd "$dir" && "$wine" cmd /c run.bat </dev/null >out 2>err)
        status=$? ;;
    esac
    local want_status=0 want_err= fighters=
    if [ "$want" = mismatch ]; then
      want_status=13
      # The limit whole, % and all, in the cause.
      want_err="ramparo: the limit '1.5%' does not fit its type mark: % asks"
      want_err+=" for a whole number from -32768 to 32767; nothing was written"
    fi
    fighters=$(sed -n '7p' "$dir/out" 2>/dev/null | tr -d '\r' |
               sed -n 's/^\(-[1-9]\)  Fighters Defending Port  31617 $/\1/p')
    if [ ! -f "$dir/out" ]; then
      fail "limit typed for cmd: $name" "the run wrote no output" \
        "$(cat "$dir/cmd.log" 2>/dev/null)"
    elif [ "$status" != "$want_status" ]; then
      fail "limit typed for cmd: $name" \
        "exit status $status, expected $want_status" "$(cat "$dir/out")"
    elif [ "$(tr -d '\r' <"$dir/err")" != "$want_err" ]; then
      fail "limit typed for cmd: $name" "standard error: $(cat "$dir/err")"
    elif [ "$want" = negative ] && [ -z "$fighters" ]; then
      fail "limit typed for cmd: $name" \
        "no fighter count from -9 to -1: '$(sed -n '7p' "$dir/out" | tr -d '\r')'"
    elif [ "$want" = negative ] &&
         ! { startup_text
             printf '%s\r\n' "$sector_line" \
               "$fighters  Fighters Defending Port  31617 " '' \
               'Nothing was written (dry run).'
           } | cmp -s - "$dir/out"; then
      fail "limit typed for cmd: $name" "output differs:" "$(od -c "$dir/out" | head -40)"
    elif [ "$want" = mismatch ] &&
         ! { { startup_text; printf '%s\r\n' "$sector_line" ''; } |
               cmp -s - <(head -n 7 "$dir/out") &&
             [ "$(wc -l <"$dir/out")" = 8 ] &&
             tail -n 1 "$dir/out" | LC_ALL=C grep -Eq "$(report_pattern 'Type mismatch')"
           }; then
      fail "limit typed for cmd: $name" "output differs:" "$(od -c "$dir/out" | head -40)"
    elif ! cmp -s "$dir/before.dat" "$dir/twdata.dat"; then
      fail "limit typed for cmd: $name" "twdata.dat changed"
    else
      return 0
    fi
    failed=1
  }
  try /c    '/F^&H-9'  negative
  try typed '/F^&H-9'  negative
  try typed '"/F&H-9"' negative
  try bat   '/F^&H-9'  negative
  try bat   '"/F&H-9"' negative
  try /c    '/F1.5%'   mismatch
  try typed '/F1.5%'   mismatch
  try bat   '/F1.5%%'  mismatch
  [ "$failed" = 0 ] &&
    pass "limit typed for cmd: ^& and \"...\" keep &H-9 whole; % is %% in a .bat only"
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
    run_ramparo "$dir" /F250 --journal=changes.log
    if [ "$status" != 0 ]; then
      fail "$what" "run $run: exit status $status, expected 0" "$(cat "$dir/err")"
      return
    fi
  done
  for run in 3 2 1; do
    line=$(sed -n "${run}p" "$dir/changes.log")
    want="Sector $(line_number "$line" sector): fighters, owner and mode"
    want+=" put back to $(line_before "$line")."
    run_ramparo "$dir" --undo --journal=changes.log
    if [ "$status" != 0 ]; then
      fail "$what" "undo of line $run: exit status $status, expected 0" \
        "$(cat "$dir/err")"
      return
    elif ! printf '%s\r\n' "$want" | cmp -s - "$dir/out"; then
      fail "$what" "undo of line $run: output $(od -c "$dir/out" | head -5)" \
        "wanted: $want"
      return
    fi
  done
  if ! cmp -s "$dir/before.dat" "$dir/twdata.dat"; then
    fail "$what" "twdata.dat differs from the first bytes:" \
      "$(cmp -l "$dir/before.dat" "$dir/twdata.dat" | head -5)"
    return
  fi
  run_ramparo "$dir" --undo --journal=changes.log
  local win
  win=$(windows_path "$dir")
  want="Nothing to undo for $win\\twdata.dat in $win\\changes.log."
  local results numbers identities
  results=$(sed 's/.*"result":"\([a-z]*\)"\(,"undoes":\([0-9]*\)\)\{0,1\},.*/\1\3/' \
              "$dir/changes.log" | tr '\n' ' ')
  numbers=$(while read -r line; do printf '%s ' "$(line_number "$line" line)"
            done <"$dir/changes.log")
  identities=$(while read -r line; do line_text "$line" identity; done \
                 <"$dir/changes.log" | sort -u)
  if [ "$status" != 1 ]; then
    fail "$what" "fourth undo: exit status $status, expected 1" "$(cat "$dir/out")"
  elif ! printf '%s\r\n' "$want" | cmp -s - "$dir/out"; then
    fail "$what" "fourth undo: output $(cat "$dir/out")" "wanted: $want"
  elif [ "$(wc -l <"$dir/changes.log")" != 6 ] ||
       [ "$results" != "done done done undone3 undone2 undone1 " ]; then
    fail "$what" "the journal holds $(wc -l <"$dir/changes.log") line ends," \
      "results: $results"
  elif [ "$numbers" != "1 2 3 4 5 6 " ]; then
    fail "$what" "the lines' numbers: $numbers"
  elif ! [[ $identities =~ ^[0-9]+:$(stat -c %i "$dir/twdata.dat")$ ]]; then
    fail "$what" "the lines' identities: $identities," \
      "twdata.dat's inode $(stat -c %i "$dir/twdata.dat")"
  elif ! cmp -s "$dir/before.dat" "$dir/twdata.dat"; then
    fail "$what" "the fourth undo changed twdata.dat"
  else
    pass "$what: the first bytes back, then nothing to undo (exit 1); 6 lines numbered 1 to 6, one identity"
  fi
}

# The undo judges the record by what it holds when it comes, on two runs'
# changes: each row is the newest change's record as found (as the run left
# it, as before the run, torn between the two, changed since by the game),
# the exit status, what the undo says and the result its settling line and
# its dry run's JSON give. A dry run writes and appends nothing; the undo
# appends line 3, which settles line 2, and the next undo goes on to line 1.
test_undo_table() {
  local what="undo table" failed=0
  local row_number=0
  row() {  # NAME FIELDS STATUS RESULT DRY-RESULT MESSAGE PUT-BACK
    local name=$1 fields=$2 want=$3 result=$4 dry_result=$5 message=$6
    local put_back=$7 dir
    row_number=$((row_number + 1))
    dir=$work/undo_table/$row_number
    if ! make_universe "$dir" 100 31001 200 31002; then
      fail "$what: $name" "the fixture could not write the universe"
      failed=1
      return
    fi
    run_ramparo "$dir" /F250 --journal=changes.log &&
      [ "$status" = 0 ] && run_ramparo "$dir" /F250 --journal=changes.log
    if [ "$status" != 0 ]; then
      fail "$what: $name" "a run: exit status $status" "$(cat "$dir/err")"
      failed=1
      return
    fi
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
    local record
    record=$(record_offset "$sector")

    run_ramparo "$dir" --undo --dry-run --json --journal=changes.log
    local dry_status=$status dry_out
    dry_out=$(cat "$dir/out")
    run_ramparo "$dir" --undo --journal=changes.log
    local undo_status=$status settles
    settles=$(sed -n 3p "$dir/changes.log")
    if [ "$dry_status" != "$want" ] ||
       [[ $dry_out != *"\"result\":\"$dry_result\""* ]]; then
      fail "$what: $name" "dry run: exit status $dry_status (expected $want)," \
        "output: $dry_out" "wanted \"result\":\"$dry_result\""
    elif [ "$undo_status" != "$want" ]; then
      fail "$what: $name" "exit status $undo_status, expected $want" \
        "$(cat "$dir/out")" "$(cat "$dir/err")"
    elif ! printf '%s\r\n' "$message" | cmp -s - "$dir/out"; then
      fail "$what: $name" "output: $(cat "$dir/out")" "wanted: $message"
    elif [ "$(line_text "$settles" result)" != "$result" ] ||
         [ "$(line_number "$settles" undoes)" != 2 ] ||
         [ "$(line_number "$settles" line)" != 3 ] ||
         [ "$(wc -l <"$dir/changes.log")" != 3 ]; then
      fail "$what: $name" "the journal:" "$(cat "$dir/changes.log")"
    elif [ "$put_back" = yes ] &&
         [ "$(field "$dir/twdata.dat" $((record + fighters_offset)))
$(field "$dir/twdata.dat" $((record + owner_offset)))
$(field "$dir/twdata.dat" $((record + mode_offset)))" != "0
0
0" ]; then
      fail "$what: $name" "sector $sector was not put back"
    elif [ "$put_back" = no ] && ! cmp -s "$dir/found.dat" "$dir/twdata.dat"; then
      fail "$what: $name" "twdata.dat changed"
    else
      run_ramparo "$dir" --undo --journal=changes.log
      want="Sector $first: fighters, owner and mode put back to 0, 0, 0."
      if [ "$status" != 0 ] || ! printf '%s\r\n' "$want" | cmp -s - "$dir/out"; then
        fail "$what: $name" "the next undo: exit status $status, output:" \
          "$(cat "$dir/out")" "wanted: $want"
      else
        return 0
      fi
    fi
    failed=1
  }
  row "as the run left it" after 0 undone would-undo \
    'Sector {s}: fighters, owner and mode put back to 0, 0, 0.' yes
  row "as before the run" "0 0 0" 0 already-as-before already-as-before \
    'Sector {s} already holds what it held before that run (fighters 0, owner 0, mode 0); nothing was written.' no
  row "torn" torn 0 undone-torn would-undo-torn \
    "Sector {s}'s record was found torn, some of its fields as before that run and some as after it; fighters, owner and mode put back to 0, 0, 0." yes
  # The game moves in 1000 fighters, a count that no run with /F250 draws.
  row "changed since" "1000 -32768 1" 1 not-undone not-undone \
    'Sector {s} has changed since that run; nothing was undone. The next --undo goes on to the change before it.' no
  [ "$failed" = 0 ] &&
    pass "$what: as after undone, as before already-as-before, torn undone-torn (exit 0), changed since not-undone (exit 1); each settles line 2, and the next undo puts back line 1"
}

# A journal in a folder that is not there fails the run before twdata.dat
# is written, and the cause names the journal; a dry run asks whether the
# journal could be made, and fails as the run does.
test_journal_in_missing_folder() {
  local dir=$work/journal_missing what="journal in a missing folder"
  make_universe "$dir" 700 31617 ||
    { fail "$what" "the fixture could not write the universe"; return; }
  local want dry
  want="ramparo: cannot create the journal $(windows_path "$dir")\\none"
  want+="\\changes.log: Path not found (ERROR_PATH_NOT_FOUND); nothing was written"
  for dry in "" --dry-run; do
    run_ramparo "$dir" /F250 '--journal=none\changes.log' $dry
    if [ "$status" != 76 ]; then
      fail "$what" "${dry:-run}: exit status $status, expected 76" "$(cat "$dir/out")"
    elif ! tail -n 1 "$dir/out" | LC_ALL=C grep -Eq "$(report_pattern 'Path not found')"; then
      fail "$what" "${dry:-run}: report: $(tail -n 1 "$dir/out")"
    elif ! printf '%s\n' "$want" | cmp -s - "$dir/err"; then
      fail "$what" "${dry:-run}: standard error: $(cat "$dir/err")" "wanted: $want"
    elif ! cmp -s "$dir/before.dat" "$dir/twdata.dat"; then
      fail "$what" "${dry:-run}: twdata.dat changed"
    elif [ -e "$dir/none" ]; then
      fail "$what" "${dry:-run}: the folder was made"
    else
      continue
    fi
    return
  done
  pass "$what: 76 Path not found, the run and the dry run alike; twdata.dat unchanged, the journal named"
}

# An undo whose journal is not there, or whose folder is not, says so and
# makes nothing.
test_missing_journal_for_undo() {
  local dir=$work/journal_none what="undo with no journal"
  make_universe "$dir" 700 31617 ||
    { fail "$what" "the fixture could not write the universe"; return; }
  local journal want
  for journal in changes.log 'none\changes.log'; do
    run_ramparo "$dir" --undo "--journal=$journal"
    want="The journal $(windows_path "$dir")\\$journal does not exist;"
    want+=" nothing was undone."
    if [ "$status" != 1 ]; then
      fail "$what" "$journal: exit status $status, expected 1" "$(cat "$dir/out")"
    elif ! printf '%s\r\n' "$want" | cmp -s - "$dir/out"; then
      fail "$what" "$journal: output $(cat "$dir/out")" "wanted: $want"
    elif [ -e "$dir/changes.log" ] || [ -e "$dir/none" ]; then
      fail "$what" "$journal: a journal or a folder was made"
    elif ! cmp -s "$dir/before.dat" "$dir/twdata.dat"; then
      fail "$what" "$journal: twdata.dat changed"
    else
      continue
    fi
    return
  done
  pass "$what: exit status 1, \"does not exist\", for a missing file and a missing folder; nothing made"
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
  local win failed=0
  win=$(windows_path "$dir")
  refused() {  # NAME WORDS ARGUMENTS...
    local name=$1 words=$2 dry
    shift 2
    for dry in "" --dry-run; do
      rm -f "$dir/out" "$dir/err"
      (cd "$dir" && "$wine" cmd /c ramparo.exe "$@" $dry '>out' '2>err' </dev/null)
      status=$?
      if [ "$status" != 2 ]; then
        fail "$what: $name $dry" "exit status $status, expected 2" \
          "$(cat "$dir/out")" "$(cat "$dir/err")"
      elif [ "$(cat "$dir/err")" != "ramparo: $words
Try 'ramparo --help'." ]; then
        fail "$what: $name $dry" "standard error: $(cat "$dir/err")" \
          "wanted: ramparo: $words"
      elif [ -s "$dir/out" ]; then
        fail "$what: $name $dry" "output: $(cat "$dir/out")"
      elif ! cmp -s "$dir/before.dat" "$dir/twdata.dat"; then
        fail "$what: $name $dry" "twdata.dat changed"
      else
        continue
      fi
      failed=1
      return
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
  [ "$failed" = 0 ] &&
    pass "$what: twdata.dat (any case, run and undo), standard output, standard error: exit status 2 before anything is written, dry runs too"
}

# A line cut short by a crash in its write, before any change it could
# name, is passed over and told; the undo puts back the change above it and
# its own line stands alone after the cut one.
test_journal_cut_short() {
  local dir=$work/journal_cut what="journal cut short"
  make_universe "$dir" 700 31617 ||
    { fail "$what" "the fixture could not write the universe"; return; }
  run_ramparo "$dir" /F250 --journal=changes.log
  if [ "$status" != 0 ]; then
    fail "$what" "the run: exit status $status, expected 0" "$(cat "$dir/err")"
    return
  fi
  local line cut settles
  line=$(head -n 1 "$dir/changes.log")
  cut=${line:0:80}
  printf '%s' "$cut" >>"$dir/changes.log"
  run_ramparo "$dir" --undo --journal=changes.log
  settles=$(sed -n 3p "$dir/changes.log")
  local want
  want="ramparo: passed over line 2 of the journal $(windows_path "$dir")"
  want+="\\changes.log: a crash cut it short, before any change it could name"
  want+=" was made"
  if [ "$status" != 0 ]; then
    fail "$what" "exit status $status, expected 0" "$(cat "$dir/out")" "$(cat "$dir/err")"
  elif ! printf 'Sector 700: fighters, owner and mode put back to 0, 0, 0.\r\n' |
       cmp -s - "$dir/out"; then
    fail "$what" "output: $(cat "$dir/out")"
  elif ! printf '%s\n' "$want" | cmp -s - "$dir/err"; then
    fail "$what" "standard error: $(cat "$dir/err")" "wanted: $want"
  elif ! cmp -s "$dir/before.dat" "$dir/twdata.dat"; then
    fail "$what" "twdata.dat is not as it was"
  elif [ "$(sed -n 2p "$dir/changes.log")" != "$cut" ] ||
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
  run_ramparo "$dir" /F250 --journal=changes.log
  local file
  file=$(line_text "$(head -n 1 "$dir/changes.log")" file)
  local want
  want=$(windows_path "$dir/game")'\data.bin'
  want=${want//\\/\\\\}
  if [ "$status" != 0 ]; then
    fail "$what" "the run: exit status $status, expected 0" "$(cat "$dir/err")"
    return
  elif [ "$file" != "$want" ]; then
    fail "$what" "the journal names $file, wanted $want"
    return
  fi
  run_ramparo "$dir" -Cother --undo --journal=changes.log
  if [ "$status" != 0 ]; then
    fail "$what" "the undo: exit status $status, expected 0" "$(cat "$dir/out")"
  elif ! printf 'Sector 700: fighters, owner and mode put back to 0, 0, 0.\r\n' |
       cmp -s - "$dir/out"; then
    fail "$what" "the undo: output $(cat "$dir/out")"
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
  local win upper way from file
  win=$(windows_path "$dir")
  upper=${win^^}
  upper=${upper,}
  file="\"file\":\"${win//\\/\\\\}\\\\twdata.dat\""
  for way in "-C${win,,}" inside; do
    cp "$dir/before.dat" "$dir/twdata.dat"
    rm -f "$top/changes.log"
    run_ramparo "$top" "-C$upper" /F250 --journal=changes.log
    if [ "$status" != 0 ]; then
      fail "$what" "the run with -C$upper: exit status $status" "$(cat "$top/err")"
      return
    elif ! grep -qF "$file" "$top/changes.log"; then
      fail "$what" "the journal does not hold $file:" "$(cat "$top/changes.log")"
      return
    fi
    if [ "$way" = inside ]; then
      from=$dir
      run_ramparo "$dir" --undo '--journal=..\changes.log'
    else
      from=$top
      run_ramparo "$top" "$way" --undo --journal=changes.log
    fi
    if [ "$status" != 0 ]; then
      fail "$what" "undo $way: exit status $status, expected 0" "$(cat "$from/out")"
      return
    elif ! printf 'Sector 700: fighters, owner and mode put back to 0, 0, 0.\r\n' |
         cmp -s - "$from/out"; then
      fail "$what" "undo $way: output $(cat "$from/out")"
      return
    elif ! cmp -s "$dir/before.dat" "$dir/twdata.dat"; then
      fail "$what" "undo $way: twdata.dat is not as it was"
      return
    fi
  done
  pass "$what: undone with -C in small letters and from inside the folder"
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
  run_ramparo "$top" /F250 "-C$name" '--journal=changes.log'
  if [ "$status" != 0 ]; then
    fail "$what" "the run: exit status $status" "$(cat "$dir/err")"
    return
  elif ! grep -qF "\\\\$name\\\\twdata.dat\"" "$top/changes.log"; then
    fail "$what" "the journal does not name $name in UTF-8:" \
      "$(cat "$top/changes.log")"
    return
  fi
  # As `jq -a` writes it, and without the identity: found by its name.
  sed -i -e 's/\xc3\xa9/\\u00e9/; s/\xe4\xb8\xad/\\u4e2d/' \
    -e 's/,"identity":"[0-9:]*"//' "$top/changes.log"
  run_ramparo "$dir" --undo '--journal=..\changes.log'
  if [ "$status" != 0 ]; then
    fail "$what" "the undo: exit status $status, expected 0" \
      "$(cat "$dir/out" "$top/changes.log")"
  elif ! cmp -s "$dir/before.dat" "$dir/twdata.dat"; then
    fail "$what" "the undo: twdata.dat is not as it was"
  else
    pass "$what: named as it is, and undone after \\u00e9 and \\u4e2d stood for it"
  fi
}

# The journal's lines as on Linux: each one JSON object, ended by a line
# feed alone, with its keys in their order and the record's own numbers;
# only the time is free.
test_journal_format() {
  local dir=$work/journal_format what="journal format"
  make_universe "$dir" 700 31617 ||
    { fail "$what" "the fixture could not write the universe"; return; }
  run_ramparo "$dir" /F250 --journal=changes.log
  local fighters
  fighters=$(field "$dir/twdata.dat" $(( $(record_offset 700) + fighters_offset )))
  [ "$status" = 0 ] && run_ramparo "$dir" --undo --journal=changes.log
  if [ "$status" != 0 ]; then
    fail "$what" "exit status $status, expected 0" "$(cat "$dir/err")"
    return
  fi
  local file
  file=$(windows_path "$dir")'\twdata.dat'
  file=${file//\\/\\\\}
  local head='{"time":"T","file":"'$file'","identity":"I","line":'
  local record='"sector":700,"port":31617'
  local zero='{"fighters":0,"owner":0,"mode":0}'
  local placed='{"fighters":'$fighters',"owner":-32768,"mode":1}'
  local stamp='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{2}Z'
  local made=$head'1,"result":"done",'$record',"fighters":'$fighters
  made+=',"owner":-32768,"limit":250,"before":'$zero',"after":'$placed'}'
  local undone=$head'2,"result":"undone","undoes":1,'$record',"before":'$placed
  undone+=',"after":'$zero'}'
  if ! printf '%s\n' "$made" "$undone" |
       cmp -s - <(sed -E 's/^\{"time":"'"$stamp"'",/{"time":"T",/
                          s/,"identity":"[0-9]+:[0-9]+",/,"identity":"I",/' \
                    "$dir/changes.log")
  then
    fail "$what" "the journal:" "$(od -c "$dir/changes.log" | head -30)"
  else
    pass "$what: one object a line, LF-ended, the keys of Linux in their order"
  fi
}

test_invalid_command_line
test_whole_run
test_directory_of_that_name
test_file_held_without_sharing
test_options_that_write_nothing
test_json_and_directory
test_fruitless_run_leaves_no_file
test_limit_typed_for_cmd
test_journal_runs_undone_in_turn
test_undo_table
test_journal_in_missing_folder
test_missing_journal_for_undo
test_journal_refused
test_journal_cut_short
test_journal_through_links
test_journal_file_in_another_case
test_journal_names_in_utf8
test_journal_format

echo "# $((count - failures)) of $count end-to-end tests passed under Wine"
[ "$failures" = 0 ]
