#!/usr/bin/env bash
# Tests the packages that tools/make_packages.sh left in dist/, as a sysop
# would use them:
#
# - the .deb is installed with dpkg (this needs root): `ramparo --version`
#   prints the project's version, `man -w ramparo` finds the page; then it
#   is removed again;
# - the tarball is unpacked and its ramparo run on a sample universe;
# - the zip is unpacked and its ramparo.exe run under Wine on the same.
#
#   tools/check_packages.sh [DIST_DIR]
#
# Each run has its output redirected to a file; after the start-up text,
# which must be the same from both programs, the bytes must be exactly the
# report of the record that changed in twdata.dat, and nothing else in the
# file may change. make_universe and the expected version come from a small
# build of its own in build-dist/check; Wine's prefix is build-dist/wine.
# Installs the Debian packages it needs when they are missing.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
dist=$(cd "${1:-$top/dist}" && pwd)
start=$SECONDS

if [ "$(id -u)" != 0 ]; then
  echo "check_packages.sh installs the .deb, and so must run as root" >&2
  exit 1
fi
"$top/tools/require_packages.sh" \
  cmake:/usr/bin/cmake make:/usr/bin/make g++:/usr/bin/g++ \
  man-db:/usr/bin/man unzip:/usr/bin/unzip \
  wine:/usr/bin/wine wine64:/usr/lib/wine/wine64

deb=$(echo "$dist"/ramparo_*.deb)
tarball=$(echo "$dist"/ramparo-*-linux-*.tar.gz)
zip=$(echo "$dist"/ramparo-*-windows-*.zip)
for package in "$deb" "$tarball" "$zip"; do
  [ -f "$package" ] || { echo "missing package: $package" >&2; exit 1; }
done

build=$top/build-dist/check
cmake -S "$top" -B "$build" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target make_universe >/dev/null
make_universe=$build/tools/make_universe
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

scratch=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then
    dpkg -r ramparo >/dev/null 2>&1 || true
  fi
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

. "$top/tools/tap.sh"

# A number as the tool prints it: a blank or the minus sign, then a blank.
number_text() {
  if [ "$1" -lt 0 ]; then printf -- '%s ' "$1"; else printf ' %s ' "$1"; fi
}

# Every line of file $1 ends with CR LF.
has_crlf_lines() {
  [ -s "$1" ] && ! LC_ALL=C grep -q $'[^\r]$\|^$' "$1"
}

# What a run that placed F fighters in sector S of port P writes to a file
# after the start-up text.
report_text() {
  printf '%s\r\n' \
    "Sector $(number_text "$1")Targetted for Port Toll Fighters" \
    "$(number_text "$2") Fighters Defending Port $(number_text "$3")" \
    '' \
    'Done! '
}

# Checks a whole run of `ramparo /F250` in directory $2 (twdata.dat,
# before.dat as it was, out, status) under the name $1: exit status 0, one
# qualifying record changed in its three fighter fields only, and the
# output exactly the report of that record after the start-up text. The
# start-up text, left in $2/startup, is for the caller to compare across
# the packages (the end-to-end tests check its every byte): here it must
# begin with the title, end with the opening line, and be plain CR LF text.
check_whole_run() {
  local name=$1 dir=$2 status
  status=$(cat "$dir/status")
  if [ "$status" != 0 ]; then
    fail "$name" "exit status $status, expected 0" "$(od -c "$dir/out" | head -20)"
    return
  fi
  local record sector
  changed_record "$name" "$dir/before.dat" "$dir/twdata.dat" || return
  local port fighters owner mode was_fighters
  port=$(field "$dir/twdata.dat" $((record + port_offset)))
  fighters=$(field "$dir/twdata.dat" $((record + fighters_offset)))
  owner=$(field "$dir/twdata.dat" $((record + owner_offset)))
  mode=$(field "$dir/twdata.dat" $((record + mode_offset)))
  was_fighters=$(field "$dir/before.dat" $((record + fighters_offset)))
  local want_owner=$(( (port + 1151 + 32768) % 65536 - 32768 ))
  if [ "$sector" -lt 1 ] || [ "$sector" -gt 1000 ] || [ "$port" = 0 ] ||
     [ "$was_fighters" != 0 ] || [ "$fighters" -lt 0 ] ||
     [ "$fighters" -ge 250 ] || [ "$owner" != "$want_owner" ] ||
     [ "$mode" != 1 ]; then
    fail "$name" "sector $sector (port $port, $was_fighters fighters before)" \
      "now holds $fighters fighters, owner $owner, mode $mode"
    return
  fi
  report_text "$sector" "$fighters" "$port" >"$dir/report"
  local total report_size
  total=$(stat -c %s "$dir/out")
  report_size=$(stat -c %s "$dir/report")
  head -c "$((total > report_size ? total - report_size : 0))" "$dir/out" \
    >"$dir/head"
  if ! cat "$dir/head" "$dir/report" | cmp -s - "$dir/out"; then
    fail "$name" "the output does not end with the report of sector $sector:" \
      "$(od -c "$dir/out" | tail -n 12)"
    return
  fi
  local title='Ramparo v1.00 - A TW2002 Port Fighters Generator.'
  local opening='Opening Twdata.Dat for input/output...'
  if [ "$(head -n 1 "$dir/head")" != "$title"$'\r' ] ||
     [ "$(tail -n 1 "$dir/head")" != "$opening"$'\r' ] ||
     ! has_crlf_lines "$dir/head" || LC_ALL=C grep -q $'\e' "$dir/head"; then
    fail "$name" "the start-up text is not plain text from the title to" \
      "the opening line:" "$(od -c "$dir/head" | head -n 20)"
    return
  fi
  mv "$dir/head" "$dir/startup"
  pass "$name: sector $sector, $fighters fighters, port $port"
}

# A sample universe in a fresh directory $1.
new_universe() {
  mkdir -p "$1"
  "$make_universe" "$1/twdata.dat"
  cp "$1/twdata.dat" "$1/before.dat"
}

echo "# packages of ramparo $version in ${dist}"

# --- The .deb, installed on this machine.
if dpkg-query -W ramparo >/dev/null 2>&1 || [ -e /usr/bin/ramparo ]; then
  fail ".deb install" "ramparo is installed on this machine already;" \
    "this test would replace and remove it"
else
  depends=$(dpkg-deb -f "$deb" Depends)
  if ! dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1; then
    fail ".deb install" "$(cat "$scratch/dpkg.log")"
  else
    installed=1
    if [[ $depends != *libc6* ]]; then
      fail ".deb Depends" "no libc6 in '$depends'"
    else
      pass ".deb Depends: $depends"
    fi
    got=$(cd "$scratch" && ramparo --version </dev/null 2>&1 || true)
    if [ "$(command -v ramparo)" != /usr/bin/ramparo ] ||
       [ "$got" != "ramparo $version" ]; then
      fail ".deb ramparo --version" "$(command -v ramparo): '$got'"
    else
      pass ".deb /usr/bin/ramparo --version: $got"
    fi
    page=$(man -w ramparo 2>&1 || true)
    if [ "$page" != /usr/share/man/man1/ramparo.1.gz ]; then
      fail ".deb man -w ramparo" "'$page'" \
        "(dpkg may be set to leave out man pages on this machine)"
    else
      pass ".deb man -w ramparo: $page"
    fi
    if ! dpkg -r ramparo >"$scratch/dpkg.log" 2>&1; then
      fail ".deb removal" "$(cat "$scratch/dpkg.log")"
    elif [ -e /usr/bin/ramparo ] || [ -e /usr/share/man/man1/ramparo.1.gz ]; then
      installed=0
      fail ".deb removal" "files are left behind"
    else
      installed=0
      pass ".deb removed again"
    fi
  fi
fi

# Checks a packaged program that "$@" runs, named $1 in the report (first
# shifted off): its --version, then a whole run in a fresh universe of its
# own, in $scratch/$2.
check_program() {
  local name=$1 dir=$scratch/$2 got status=0
  shift 2
  got=$(cd "$scratch" && "$@" --version </dev/null 2>/dev/null || true)
  if [ "${got%$'\r'}" != "ramparo $version" ]; then
    fail "$name --version" "'$got'"
  else
    pass "$name --version: ${got%$'\r'}"
  fi
  new_universe "$dir"
  (cd "$dir" && "$@" /F250 </dev/null >out 2>err) || status=$?
  echo "$status" >"$dir/status"
  check_whole_run "$name /F250" "$dir"
}

# --- The tarball, unpacked anywhere.
mkdir "$scratch/tarball"
tar -xzf "$tarball" -C "$scratch/tarball"
program=$(echo "$scratch"/tarball/ramparo-*/bin/ramparo)
if [ ! -x "$program" ]; then
  fail "tarball" "no bin/ramparo in $(tar -tzf "$tarball" | tr '\n' ' ')"
else
  check_program "tarball ramparo" linux-run "$program"
fi

# --- The zip, unpacked, under Wine.
mkdir "$scratch/zip"
(cd "$scratch/zip" && unzip -q "$zip")
exe=$scratch/zip/ramparo.exe
missing=""
for name in ramparo.exe README.txt LICENSE.txt HOW-TO-RUN.txt; do
  [ -f "$scratch/zip/$name" ] || missing+=" $name"
done
if [ -n "$missing" ]; then
  fail "zip contents" "missing:$missing"
else
  lf_only=""
  for name in README.txt LICENSE.txt HOW-TO-RUN.txt; do
    has_crlf_lines "$scratch/zip/$name" || lf_only+=" $name"
  done
  if [ -n "$lf_only" ]; then
    fail "zip texts" "lines that do not end with CR LF in:$lf_only"
  else
    pass "zip: ramparo.exe, README.txt, LICENSE.txt, HOW-TO-RUN.txt in CR LF"
  fi
fi
if [ -f "$exe" ]; then
  . "$top/tools/wine_env.sh"
  start_wine "$top/build-dist/wine"
  check_program "zip ramparo.exe under Wine" wine-run "$WINE" "$exe"
  if [ -f "$scratch/linux-run/startup" ] && [ -f "$scratch/wine-run/startup" ]; then
    if cmp -s "$scratch/linux-run/startup" "$scratch/wine-run/startup"; then
      pass "zip ramparo.exe and tarball ramparo: the same start-up text"
    else
      fail "the same start-up text" \
        "tarball: $(od -c "$scratch/linux-run/startup")" \
        "zip: $(od -c "$scratch/wine-run/startup")"
    fi
  fi
fi

echo "# package checks took $((SECONDS - start)) s"
echo "packages: $((count - failures)) passed, $failures failed"
[ "$failures" = 0 ]
