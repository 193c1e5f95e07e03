#!/usr/bin/env bash
# Makes the release packages with CPack, from fresh Release builds:
#
#   dist/ramparo_<version>_amd64.deb
#   dist/ramparo-<version>-linux-x86_64.tar.gz  (its ramparo linked statically)
#   dist/ramparo-<version>-windows-x86_64.zip    (the mingw-w64 cross build)
#   dist/SHA256SUMS
#
# Each holds the sample twdata.dat that the native build makes with
# tools/make_universe; the native build comes first, so that the zip
# takes the same file.
#
#   tools/make_packages.sh          makes them
#   tools/make_packages.sh --check  makes them twice, in two build trees,
#                                   and fails unless the bytes are the same
#
# The packages are reproducible: every date is the last commit's
# (SOURCE_DATE_EPOCH, unless set already), owners are root, modes are fixed,
# archive members are sorted, and no build path is left in the binaries.
# The Linux build has Debian's default hardening (cmake/hardening.cmake).
# lintian checks the .deb when it is installed (--check installs it), and
# shows all its tags (the one expected: the classic "Targetted"); any error
# fails the run. The builds go to build-dist/, which is emptied.
# Installs the Debian packages it needs when they are missing and this runs
# as root; otherwise names them.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-make}
case "$mode" in
  make | --check) ;;
  *)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

needed=(cmake:/usr/bin/cmake make:/usr/bin/make g++:/usr/bin/g++
        dpkg-dev:/usr/bin/dpkg-shlibdeps
        g++-mingw-w64-x86-64:/usr/bin/x86_64-w64-mingw32-g++
        zip:/usr/bin/zip groff-base:/usr/bin/groff)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  needed+=(git:/usr/bin/git)
fi
if [ "$mode" = --check ]; then
  needed+=(lintian:/usr/bin/lintian)
fi
"$top/tools/require_packages.sh" "${needed[@]}"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct) || {
    echo "Not a git checkout: set SOURCE_DATE_EPOCH to the release's date" >&2
    exit 1
  }
fi
export SOURCE_DATE_EPOCH
if [ -n "$(git -C "$top" status --porcelain 2>/dev/null)" ]; then
  echo "Note: the tree has uncommitted changes; the packages hold them."
fi
# The staging folders CPack makes take their modes from the umask.
umask 022
# The zip's DOS times are local times.
export TZ=UTC0
jobs=$(nproc 2>/dev/null || echo 2)
dist=$top/dist
start=$SECONDS

# Rewrites the tarball $1 with its members sorted by name, owned by root
# and with modes 755 or 644: CPack takes the order from the directory
# listing and the owner from the files.
normalize_tarball() {
  local archive=$1 scratch
  scratch=$(mktemp -d "$work/tarball.XXXXXX")
  tar -xzf "$archive" -C "$scratch"
  (cd "$scratch" &&
   tar --create --sort=name --format=gnu --owner=root:0 --group=root:0 \
       --mtime="@$SOURCE_DATE_EPOCH" --mode=u=rwX,go=rX -f - -- *) |
    gzip -9n >"$archive.new"
  mv "$archive.new" "$archive"
  rm -rf "$scratch"
}

# Rewrites the zip $1 with its members sorted by name, without the extra
# fields that hold the owner, with modes 755 or 644 and the commit's date.
normalize_zip() {
  local archive=$1 scratch
  scratch=$(mktemp -d "$work/zip.XXXXXX")
  (cd "$scratch" && cmake -E tar xf "$archive")
  chmod -R u=rwX,go=rX "$scratch"
  find "$scratch" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  rm -f "$archive"
  (cd "$scratch" && find . -type f | sed 's|^\./||' | LC_ALL=C sort |
   zip -X -9 -q -@ "$archive")
  rm -rf "$scratch"
}

# Fails when a file under $1 holds the path of the sources or of $2.
check_no_build_paths() {
  local found
  found=$(grep -rlaF -e "$top" -e "$2" "$1" || true)
  if [ -n "$found" ]; then
    echo "Build paths left in: $found" >&2
    exit 1
  fi
}

# Builds both programs in tree $1 and leaves the three packages in $1/out.
make_tree() {
  local tree=$1 build log
  rm -rf "$tree"
  mkdir -p "$tree/out"
  for target in linux windows; do
    build=$tree/$target
    local flags=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
                 -DRAMPARO_REPRODUCIBLE=ON)
    if [ "$target" = windows ]; then
      # The native build's sample: the cross build cannot run make_universe.
      flags+=("-DCMAKE_TOOLCHAIN_FILE=$top/cmake/mingw-w64-x86_64.cmake"
              "-DRAMPARO_SAMPLE_FILE=$tree/linux/package/sample/twdata.dat")
    else
      # Debian's default hardening, for the .deb and the tarball alike.
      flags+=(-DRAMPARO_STATIC_TARBALL=ON -DRAMPARO_HARDENED=ON)
    fi
    log=$tree/$target.log
    if ! { cmake -S "$top" -B "$build" "${flags[@]}" &&
           cmake --build "$build" -j "$jobs" &&
           (cd "$build" && cpack); } >"$log" 2>&1; then
      tail -n 40 "$log" >&2
      echo "The $target packages could not be made; see $log" >&2
      exit 1
    fi
    if [ "$target" = windows ]; then
      cp "$build"/packages/*.zip "$tree/out/"
    else
      cp "$build"/packages/*.deb "$build"/packages/*.tar.gz "$tree/out/"
    fi
  done
  local deb tarball zip
  deb=$(echo "$tree"/out/*.deb)
  tarball=$(echo "$tree"/out/*.tar.gz)
  zip=$(echo "$tree"/out/*.zip)
  for package in "$deb" "$tarball" "$zip"; do
    [ -f "$package" ] || { echo "CPack made no $package" >&2; exit 1; }
  done
  normalize_tarball "$tarball"
  normalize_zip "$zip"

  local unpacked
  unpacked=$(mktemp -d "$work/unpacked.XXXXXX")
  dpkg-deb -x "$deb" "$unpacked/deb"
  mkdir "$unpacked/tarball" "$unpacked/zip"
  tar -xzf "$tarball" -C "$unpacked/tarball"
  (cd "$unpacked/zip" && cmake -E tar xf "$zip")
  check_no_build_paths "$unpacked" "$tree"
  rm -rf "$unpacked"
}

mkdir -p "$top/build-dist"
work=$(mktemp -d "$top/build-dist/scratch.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ "$mode" = --check ]; then
  trees=("$top/build-dist/a" "$top/build-dist/b")
else
  trees=("$top/build-dist/release")
fi
for tree in "${trees[@]}"; do
  echo "Building the packages in ${tree#"$top"/}"
  make_tree "$tree"
done

if [ "$mode" = --check ]; then
  same=1
  for package in "${trees[0]}"/out/*; do
    name=${package##*/}
    if cmp -s "$package" "${trees[1]}/out/$name"; then
      echo "same bytes: $name"
    else
      echo "DIFFERENT:  $name" >&2
      same=0
    fi
  done
  (cd "${trees[0]}/out" && sha256sum -- *) | sed 's/^/a: /'
  (cd "${trees[1]}/out" && sha256sum -- *) | sed 's/^/b: /'
  [ "$same" = 1 ] || { echo "The two builds differ" >&2; exit 1; }
fi

deb=$(echo "${trees[0]}"/out/*.deb)
if command -v lintian >/dev/null; then
  lintian_status=0
  lintian_report=$(lintian --pedantic -I --fail-on error "$deb" 2>&1) || lintian_status=$?
  echo "lintian ${deb##*/}:"
  printf '%s\n' "$lintian_report" | grep -v 'running with root privileges' ||
    echo "  no error, no warning"
  if [ "$lintian_status" != 0 ]; then
    echo "lintian found errors in ${deb##*/}" >&2
    exit 1
  fi
else
  echo "lintian is not installed: the .deb is not checked with it"
fi

rm -rf "$dist"
mkdir -p "$dist"
cp "${trees[0]}"/out/* "$dist/"
(cd "$dist" && sha256sum -- * >SHA256SUMS)
ls -l "$dist"
echo "Packages made in $((SECONDS - start)) s"
