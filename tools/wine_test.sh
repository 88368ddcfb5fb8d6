#!/usr/bin/env bash
# The Windows edition's tests: builds build-win with the mingw-w64 toolchain
# and runs its behaviour tests under Wine, on Xvfb with a compositor, with
# the demo site on a free port (LUMO_DEMO_PORT).
#   tools/wine_test.sh [build-win]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-win}
work=$(mktemp -d /tmp/lumo-wine-test.XXXXXX)
source "$here/tools/xsession.sh"
source "$here/tools/wine_env.sh"

cleanup() {
  wine_env_stop
  stop_site
  stop_xsession
  rm -rf "$work"
}
trap cleanup EXIT

phase() { echo "wine_test: $1 took $((SECONDS - mark)) s"; mark=$SECONDS; }
mark=$SECONDS
"$here/tools/win_deps.sh" || exit 1
phase "installing what was missing"
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMO_WERROR=ON >"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$build" -j2 >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; exit 1; }
phase "building build-win"

start_xsession || exit 1
start_site "$work" || exit 1
wine_env_start "$build" || exit 1
phase "starting the display, the site and Wine (making the prefix when there is none)"
ctest --test-dir "$build" -L wine --output-on-failure --timeout 120
status=$?
phase "running the tests"
exit $status
