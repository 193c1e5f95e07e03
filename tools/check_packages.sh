#!/usr/bin/env bash
# Tests the packages that tools/make_packages.sh left in dist/, as a sysop
# would use them:
#
# - each package holds the sample twdata.dat, the bytes that make_universe
#   makes;
# - the .deb is installed with dpkg (this needs root): `ramparo --version`
#   prints the project's version, `man -w ramparo` finds the page, the
#   README's first run on a copy of the sample places fighters; then it is
#   removed again;
# - the tarball is unpacked and its ramparo, which is static, run on a copy
#   of its sample in a root folder that holds nothing else (no library at
#   all); the README's install line puts it in a scratch prefix and leaves
#   the folders there as they were, the README's first run works there, and
#   the README's uninstall line leaves the prefix as it was before;
# - the zip is unpacked and its ramparo.exe run under Wine on a copy of its
#   sample.
#
#   tools/check_packages.sh [DIST_DIR]
#
# Each run has its output redirected to a file; after the start-up text,
# which must be the same from both programs, the bytes must be exactly the
# report of the record that changed in twdata.dat, and nothing else in the
# file may change. make_universe and the expected version come from a small
# build of its own in build-dist/check; Wine's prefix is build-dist/wine.
# The README's lines run with /usr/local and /tmp/tw in the scratch folder
# and without sudo.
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
sample=$scratch/sample.dat
"$make_universe" "$sample"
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

# Checks that file $2 is the sample, under the name $1: the generator's
# bytes, and mode $3 when given.
check_sample() {
  local name=$1 file=$2 mode=${3:-}
  if [ ! -f "$file" ]; then
    fail "$name" "there is no $file"
  elif ! cmp -s "$file" "$sample"; then
    fail "$name" "$file is not the sample that make_universe makes"
  elif [ -n "$mode" ] && [ "$(stat -c %a "$file")" != "$mode" ]; then
    fail "$name" "$file has mode $(stat -c %a "$file"), expected $mode"
  else
    pass "$name: the generator's $(stat -c %s "$file") bytes${mode:+, mode $mode}"
  fi
}

# The README's command that begins with $1 (after its indent), up to the
# end of its code block, with /usr/local as $2, /tmp/tw as $3 and no sudo;
# fails when the README holds none.
readme_command() {
  local found
  found=$(awk -v start="$1" '
    { line = $0; sub(/^ +/, "", line) }
    index(line, start) == 1 { on = 1 }
    on && line ~ /^```/ { exit }
    on { print line }' "$top/README.md")
  [ -n "$found" ] || return 1
  printf '%s\n' "$found" |
    sed -e "s|/usr/local|$2|g" -e "s|/tmp/tw|$3|g" -e 's|sudo ||g'
}

# Runs the README's first run that begins with $2 (see readme_command),
# with /usr/local as $3, in directory $4 for /tmp/tw and with $5 first in
# PATH, and checks it under the name $1.
check_first_run() {
  local name=$1 start=$2 prefix=$3 dir=$4 path=$5 line status=0
  if ! line=$(readme_command "$start" "$prefix" "$dir"); then
    fail "$name" "the README has no line that begins with '$start'"
    return
  fi
  mkdir -p "$dir"
  cp "$sample" "$dir/before.dat"
  (cd "$scratch" && PATH=$path:$PATH bash -c "$line" </dev/null \
     >"$dir/out" 2>"$dir/err") || status=$?
  echo "$status" >"$dir/status"
  check_whole_run "$name" "$dir"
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
    check_sample ".deb sample" /usr/share/ramparo/sample/twdata.dat 644
    check_first_run ".deb: the README's first run" \
      'mkdir -p /tmp/tw && cp /usr/share/' /usr/local "$scratch/deb-run" /usr/bin
    if ! dpkg -r ramparo >"$scratch/dpkg.log" 2>&1; then
      fail ".deb removal" "$(cat "$scratch/dpkg.log")"
    elif [ -e /usr/bin/ramparo ] || [ -e /usr/share/man/man1/ramparo.1.gz ] ||
         [ -e /usr/share/ramparo ]; then
      installed=0
      fail ".deb removal" "files are left behind"
    else
      installed=0
      pass ".deb removed again"
    fi
  fi
fi

# Checks a packaged program that "$@" runs (after the first three
# arguments), named $1 in the report: its --version, then a whole run in
# directory $2 on a copy of the sample $3.
check_program() {
  local name=$1 dir=$2 got status=0
  mkdir -p "$dir"
  cp "$3" "$dir/twdata.dat"
  cp "$3" "$dir/before.dat"
  shift 3
  got=$(cd "$dir" && "$@" --version </dev/null 2>/dev/null || true)
  if [ "${got%$'\r'}" != "ramparo $version" ]; then
    fail "$name --version" "'$got'"
  else
    pass "$name --version: ${got%$'\r'}"
  fi
  (cd "$dir" && "$@" /F250 </dev/null >out 2>err) || status=$?
  echo "$status" >"$dir/status"
  check_whole_run "$name /F250" "$dir"
}

# Snapshot of the folders $@: each entry's path, type and mode, owner,
# group and link target.
snapshot() {
  find "$@" -printf '%p %M %u %g %l\n' | LC_ALL=C sort
}

# The README's install and uninstall lines of the tarball, in a scratch
# prefix laid out as /usr/local may be: set-group-ID folders of group 50
# (staff), share/doc a symbolic link to a folder elsewhere, share/man/man1
# holding another program's page.
check_tarball_install() {
  local prefix=$scratch/prefix elsewhere=$scratch/elsewhere install uninstall
  local lines
  mkdir -p "$prefix/bin" "$prefix/share/man/man1" "$elsewhere/other"
  touch "$prefix/share/man/man1/other.1" "$elsewhere/other/README"
  ln -s "$elsewhere" "$prefix/share/doc"
  chown 0:50 "$prefix/bin" "$prefix/share" "$elsewhere"
  chmod 2775 "$prefix/bin" "$prefix/share" "$elsewhere"
  snapshot "$prefix" "$elsewhere" >"$scratch/prefix.before"
  if ! install=$(readme_command 'sudo tar -xzf ramparo-' "$prefix" /tmp/tw) ||
     ! uninstall=$(readme_command '(cd /usr/local && sudo rm ' "$prefix" /tmp/tw); then
    fail "tarball: the README's install and uninstall lines" "not found"
    return
  fi
  if ! (cd "$dist" && bash -c "$install") >"$scratch/install.log" 2>&1; then
    fail "tarball: the README's install line" "$install" \
      "$(cat "$scratch/install.log")"
    return
  fi
  local member missing="" members=0
  while read -r member; do
    members=$((members + 1))
    [ -e "$prefix/$member" ] || missing+=" $member"
  done < <(tar -tzf "$tarball" | sed 's|^[^/]*/||' | grep -v '^$')
  snapshot "$prefix" "$elsewhere" >"$scratch/prefix.installed"
  local changed
  changed=$(LC_ALL=C comm -23 "$scratch/prefix.before" "$scratch/prefix.installed")
  if [ -n "$missing" ]; then
    fail "tarball: the README's install line" "missing:$missing"
  elif [ -n "$changed" ]; then
    mapfile -t lines <<<"$changed"
    fail "tarball: the README's install line" "changed or took away:" "${lines[@]}"
  else
    pass "tarball: the README's install line: its $members files and folders, the folders there as they were"
  fi
  check_first_run "tarball: the README's first run" \
    'mkdir -p /tmp/tw && cp /usr/local/' "$prefix" "$scratch/tarball-run" \
    "$prefix/bin"
  if ! (cd "$scratch" && bash -c "$uninstall") >"$scratch/uninstall.log" 2>&1; then
    fail "tarball: the README's uninstall line" "$uninstall" \
      "$(cat "$scratch/uninstall.log")"
  elif ! snapshot "$prefix" "$elsewhere" | cmp -s - "$scratch/prefix.before"; then
    mapfile -t lines < <(snapshot "$prefix" "$elsewhere" |
                         diff "$scratch/prefix.before" - || true)
    fail "tarball: the README's uninstall line" "the prefix is not as before:" \
      "${lines[@]}"
  else
    pass "tarball: the README's uninstall line: the prefix as before"
  fi
}

# --- The tarball, unpacked anywhere; its program run in a root folder that
# holds only it and a copy of the sample.
mkdir "$scratch/tarball"
tar -xzf "$tarball" -C "$scratch/tarball"
program=$(echo "$scratch"/tarball/ramparo-*/bin/ramparo)
check_sample "tarball sample" \
  "$(echo "$scratch"/tarball/ramparo-*/share/ramparo/sample/twdata.dat)" 644
if [ ! -x "$program" ]; then
  fail "tarball" "no bin/ramparo in $(tar -tzf "$tarball" | tr '\n' ' ')"
else
  mkdir "$scratch/bare-root"
  cp "$program" "$scratch/bare-root/ramparo"
  check_program "tarball ramparo in a root with no library" \
    "$scratch/bare-root" "$sample" chroot "$scratch/bare-root" /ramparo
fi
check_tarball_install

# --- The zip, unpacked, under Wine.
mkdir "$scratch/zip"
(cd "$scratch/zip" && unzip -q "$zip")
exe=$scratch/zip/ramparo.exe
# The README's list of the zip's files.
zip_files=(ramparo.exe README.txt LICENSE.txt HOW-TO-RUN.txt MANUAL.txt
           sample/twdata.dat)
missing=""
for name in "${zip_files[@]}"; do
  [ -f "$scratch/zip/$name" ] || missing+=" $name"
done
extra=$(cd "$scratch/zip" && find . -type f | sed 's|^\./||' |
        grep -vxF -f <(printf '%s\n' "${zip_files[@]}") | tr '\n' ' ' || true)
if [ -n "$missing$extra" ]; then
  fail "zip contents" "missing:$missing" "not in the README's list: $extra"
else
  lf_only=""
  for name in README.txt LICENSE.txt HOW-TO-RUN.txt MANUAL.txt; do
    has_crlf_lines "$scratch/zip/$name" || lf_only+=" $name"
  done
  if [ -n "$lf_only" ]; then
    fail "zip texts" "lines that do not end with CR LF in:$lf_only"
  else
    pass "zip: the six files of the README's list, the texts in CR LF"
  fi
fi
if [ -f "$exe" ]; then
  . "$top/tools/wine_env.sh"
  start_wine "$top/build-dist/wine"
  check_sample "zip sample" "$scratch/zip/sample/twdata.dat"
  check_program "zip ramparo.exe under Wine" "$scratch/wine-run" \
    "$scratch/zip/sample/twdata.dat" "$WINE" "$exe"
  if [ -f "$scratch/bare-root/startup" ] && [ -f "$scratch/wine-run/startup" ]; then
    if cmp -s "$scratch/bare-root/startup" "$scratch/wine-run/startup"; then
      pass "zip ramparo.exe and tarball ramparo: the same start-up text"
    else
      fail "the same start-up text" \
        "tarball: $(od -c "$scratch/bare-root/startup")" \
        "zip: $(od -c "$scratch/wine-run/startup")"
    fi
  fi
fi

echo "# package checks took $((SECONDS - start)) s"
echo "packages: $((count - failures)) passed, $failures failed"
[ "$failures" = 0 ]
