# Sourced by the scripts that run ramparo.exe under Wine.
#
#   start_wine PREFIX
#
# Sets up Wine without a display, silent, in the prefix PREFIX (created on
# first use, which takes a while), sets WINE to the loader to run programs
# with, and starts one server for all the runs that follow (it may be up
# already, left by a run that was interrupted). The caller stops it with
# `wineserver -k`.
start_wine() {
  export WINEPREFIX=$1
  export WINEARCH=win64
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export DISPLAY=
  # Wine writes Windows names to Unix in the locale's character set: without
  # a UTF-8 locale (none is set on a bare machine) names beyond ASCII fail.
  export LC_ALL=C.UTF-8
  # The 64-bit loader itself: the wine wrapper only adds a hint about wine32.
  if [ -x /usr/lib/wine/wine64 ]; then
    export WINE=/usr/lib/wine/wine64
  else
    export WINE=wine
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix (the first start takes a while)"
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w
  fi
  wineserver -p 2>/dev/null || true
}
