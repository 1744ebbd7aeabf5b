#!/bin/sh
# Runs a Windows program under Wine in the build folder's own prefix, so
# that test runs change nothing outside the build folder.
# Usage: wine-run.sh PREFIX PROGRAM [ARGS...]
prefix="$1"
shift
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/.qor-ready" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [ ! -f "$prefix/.qor-ready" ]; then
      wineboot -i >/dev/null 2>&1
      wineserver -w
      touch "$prefix/.qor-ready"
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
