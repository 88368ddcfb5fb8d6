#!/usr/bin/env bash
# Runs one Windows program of the build under Wine, in the prefix that
# tools/wine_env.sh made: the emulator of the Windows build's tests.
#   tools/wine_run.sh WINE-ROOT program.exe [arguments...]
# WINE-ROOT is BUILD-WIN/wine. It never makes a prefix itself (a bare wine
# call would make ~/.wine): without one it fails and says so.
set -uo pipefail
root=$1
shift
if [ ! -f "$root/prefix/.lumo-ready" ]; then
  echo "wine_run: no prefix in $root; tools/wine_test.sh (or wine_env_start) makes it" >&2
  exit 2
fi
export WINEPREFIX=$root/prefix WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mshtml=d"
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share
export XDG_CACHE_HOME=$root/home/.cache
exec wine "$@"
