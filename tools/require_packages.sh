#!/usr/bin/env bash
# Usage: tools/require_packages.sh PACKAGE:FILE ...
# Makes sure each Debian PACKAGE is there (FILE shows it). Missing ones are
# installed when this runs as root; otherwise they are named and it fails.
set -euo pipefail

missing=()
for entry in "$@"; do
  [ -e "${entry#*:}" ] || missing+=("${entry%%:*}")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  echo "Installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "These Debian packages are needed: ${missing[*]}" >&2
  echo "Install them (sudo apt-get install ${missing[*]}) and run again." >&2
  exit 1
fi
