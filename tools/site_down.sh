#!/usr/bin/env bash
# The demo site is down when the program starts: the program keeps running
# (the engine's error page is revealed in the page area; see the screenshot
# build/screens/site-down.png) and the launcher's close button ends it
# normally, with exit code 0.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
work=$(mktemp -d /tmp/lumo-sitedown.XXXXXX)
source "$here/tools/xsession.sh"
private_home "$work/home"
status=0
cleanup() { [ -n "${client:-}" ] && kill "$client" 2>/dev/null; stop_xsession; rm -rf "$work"; }
trap cleanup EXIT
start_xsession || { echo "site-down: could not start a display"; exit 1; }
if curl -s -o /dev/null "http://127.0.0.1:8610/" 2>/dev/null; then
  echo "site-down: something answers on 127.0.0.1:8610; skipped"
  exit 0
fi
"$build/lumo-client" >"$work/client.log" 2>&1 &
client=$!
sleep 5
mkdir -p "$build/screens"
import -window root "$build/screens/site-down.png"
lx=$(( (1920 - 873) / 2 )); ly=$(( (1080 - 635) / 2 ))
kill -0 "$client" 2>/dev/null || { echo "site-down: the program died"; exit 1; }
# The launcher's close button ends the program.
xdotool mousemove $((lx + 760 + 7)) $((ly + 80 + 8)) click 1
for i in $(seq 1 50); do kill -0 "$client" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$client" 2>/dev/null; then
  echo "site-down: the close button did not end the program"; status=1
else
  wait "$client"; rc=$?; client=
  [ "$rc" -eq 0 ] || { echo "site-down: exit code $rc"; status=1; }
fi
[ $status -eq 0 ] && echo "site-down: done"
exit $status
