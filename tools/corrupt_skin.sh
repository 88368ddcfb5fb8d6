#!/usr/bin/env bash
# The program built with a corrupt skin (every PNG resource cut off or
# replaced by garbage: build/tests/lumo-client-corrupt-skin) starts, shows
# what it can, and runs on: the login page loads and is revealed, logging in
# hands off to the game window, and Alt+F4 ends the program with exit code 0.
# The screenshots are build/screens/corrupt-skin-*.png.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
client_bin=$build/tests/lumo-client-corrupt-skin
work=$(mktemp -d /tmp/lumo-corrupt.XXXXXX)
source "$here/tools/xsession.sh"
private_home "$work/home"
mkdir -p "$build/screens"
status=0
fail() { echo "corrupt-skin: $*" >&2; status=1; }
cleanup() { [ -n "${client:-}" ] && kill "$client" 2>/dev/null; stop_site; stop_xsession; rm -rf "$work"; }
trap cleanup EXIT
[ -x "$client_bin" ] || { echo "corrupt-skin: $client_bin is not built"; exit 1; }
start_xsession || { echo "corrupt-skin: could not start a display"; exit 1; }
SITE_PORT_WANTED=8610 start_site "$work" || { echo "corrupt-skin: failed: the demo site could not start on port 8610"; exit 1; }

"$client_bin" >"$work/client.log" 2>&1 &
client=$!
wait_event login-loaded 20 || fail "the login page never loaded"
sleep 1.5
import -window root "$build/screens/corrupt-skin-launcher.png"
kill -0 "$client" 2>/dev/null || { fail "the program died at start"; exit 1; }
# Whatever of the launcher could not be drawn, its page lies at (53, 164) of
# the centred 867 x 606 launcher.
lx=$(( (1920 - 867) / 2 )); ly=$(( (1080 - 606) / 2 ))
xdotool mousemove $((lx + 53 + 480)) $((ly + 164 + 118)) click 1
sleep 0.3
xdotool type --delay 30 "player1"; xdotool key Tab; xdotool type --delay 30 "secret"; xdotool key Return
wait_event game-loaded 20 || fail "the game page never loaded"
sleep 1.5
import -window root "$build/screens/corrupt-skin-game.png"
kill -0 "$client" 2>/dev/null || { fail "the program died after the hand-off"; exit 1; }
# The settings button of the game window draws no picture but still works:
# F5 reloads the game page.
xdotool key F5
wait_event game-loaded 20 2 || fail "F5 did not reload the game page"
kill -0 "$client" 2>/dev/null || fail "the program died on F5"
xdotool key alt+F4
for i in $(seq 1 50); do kill -0 "$client" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$client" 2>/dev/null; then
  fail "Alt+F4 did not end the program"
else
  wait "$client"; rc=$?; client=
  [ "$rc" -eq 0 ] || fail "exit code $rc"
fi
[ $status -eq 0 ] && echo "corrupt-skin: done"
exit $status
