#!/usr/bin/env bash
# The Windows edition under Wine on Xvfb with a compositor, against the demo
# site: screenshots of the launcher drawn by Wine, into BUILD-WIN/screens/.
# Wine has no engine for the pages here, so the page areas stay blank.
#   tools/wine_shots.sh [build-win]      (run it under flock /tmp/lumo-e2e.lock)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build-win}" && pwd)
screens=$build/screens
work=$(mktemp -d /tmp/lumo-wine-shots.XXXXXX)
mkdir -p "$screens"
source "$here/tools/xsession.sh"
source "$here/tools/wine_env.sh"

status=0
fail() { echo "wine_shots: $*" >&2; status=1; }
cleanup() {
  [ -n "${client:-}" ] && kill "$client" 2>/dev/null && wait "$client" 2>/dev/null
  wine_env_stop
  stop_site
  stop_xsession
  rm -rf "$work"
}
trap cleanup EXIT

[ -x "$build/lumo-client.exe" ] || { echo "wine_shots: no $build/lumo-client.exe" >&2; exit 1; }
start_xsession || exit 1
SITE_PORT_WANTED=8610 start_site "$work" || exit 1
wine_env_start "$build" || exit 1

# The launcher: the composed face over the desktop, the login page area
# blank (its colour key lets the desktop through).
wine "$build/lumo-client.exe" >"$work/client.log" 2>&1 </dev/null &
client=$!
sleep 8
import -window root "$screens/wine-launcher.png" || fail "no screenshot of the launcher"
kill -0 "$client" 2>/dev/null || fail "the program ended early: $(tail -5 "$work/client.log")"
echo "site log:"; cat "$work/site.log" 2>/dev/null | tail -5
exit $status
