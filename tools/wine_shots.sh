#!/usr/bin/env bash
# The Windows edition under Wine on Xvfb with a compositor, against the demo
# site, into BUILD-WIN/screens/:
#   wine-launcher.png   the real program's launcher drawn by Wine (the login
#                       page area blank: Wine has no engine for pages here)
#   wine-game.png       the game window after the hand-off from the login
#                       view (the hand-off test holds it on screen)
#   wine-face.png       the launcher's face cut from the screen, compared with
#                       the face the Linux runtime composes for the same skin
#                       (BUILD/tests/lumo-launcher-face) over the same
#                       background, for each frame of the loading animation:
#                       it fails unless one frame's faces differ by more than
#                       3% in at most 0.1% of the pixels (a wrong frame of the
#                       animation differs in about 0.25%).
#   tools/wine_shots.sh [build-win] [build]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build-win}" && pwd)
linux_build=$(cd "${2:-$here/build}" && pwd)
screens=$build/screens
work=$(mktemp -d /tmp/lumo-wine-shots.XXXXXX)
mkdir -p "$screens"
source "$here/tools/xsession.sh"
source "$here/tools/wine_env.sh"

status=0
fail() { echo "wine_shots: $*" >&2; status=1; }
stop_pid() { [ -n "${1:-}" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null; }
cleanup() {
  stop_pid "${client:-}"
  stop_pid "${holder:-}"
  wine_env_stop
  stop_site
  stop_xsession
  rm -rf "$work"
}
trap cleanup EXIT

for f in "$build/lumo-client.exe" "$build/tests/win/lumo_win_tests.exe" "$linux_build/tests/lumo-launcher-face"; do
  [ -x "$f" ] || { echo "wine_shots: $f is not built" >&2; exit 1; }
done
"$linux_build/tests/lumo-launcher-face" "$work/linux" || { echo "wine_shots: no Linux face" >&2; exit 1; }
start_xsession || exit 1
start_site "$work" || exit 1
wine_env_start "$build" || exit 1

# ---------------------------------------------------------------- the launcher
wine "$build/lumo-client.exe" >"$work/client.log" 2>&1 </dev/null &
client=$!
geometry=
for i in $(seq 1 60); do
  # The launcher is the top-level window named after the product, at the
  # artwork's size.
  geometry=$(xwininfo -root -tree 2>/dev/null | grep '"Lumo Starfall"' | grep -o '867x606+[0-9]*+[0-9]*' | head -1)
  [ -n "$geometry" ] && break
  sleep 0.25
done
sleep 2
import -window root "$screens/wine-launcher.png" || fail "no screenshot of the launcher"
kill -0 "$client" 2>/dev/null || fail "the program ended early: $(tail -5 "$work/client.log")"
grep -q 'GET /client/' "$work/site.log" || fail "the login view asked the site for nothing"
stop_pid "$client"
client=

# ---------------------------------------------------------------- the face
if [ -z "$geometry" ]; then
  fail "no launcher window of 867x606 on the screen"
else
  convert "$screens/wine-launcher.png" -crop "$geometry" +repage "$screens/wine-face.png"
  background=$(convert "$screens/wine-launcher.png" -format '%[pixel:p{2,2}]' info:)
  best=
  for n in 0 1 2 3; do
    convert -size 867x606 "xc:$background" "$work/linux/face-$n.png" -composite "$work/linux-$n.png"
    differ=$(compare -metric AE -fuzz 3% "$screens/wine-face.png" "$work/linux-$n.png" null: 2>&1 | cut -d' ' -f1)
    case $differ in ''|*[!0-9.e+]*) fail "compare failed: $differ"; continue ;; esac
    differ=$(printf '%.0f' "$differ")
    if [ -z "$best" ] || [ "$differ" -lt "$best" ]; then best=$differ; best_frame=$n; fi
  done
  if [ -n "$best" ]; then
    echo "wine_shots: the launcher's face under Wine and the Linux face (animation frame $best_frame):" \
         "$best of $((867 * 606)) pixels differ by more than 3%"
    [ "$best" -le $((867 * 606 / 1000)) ] || fail "the faces differ in $best pixels"
  fi
fi

# ---------------------------------------------------------------- the game window
ready=$work/shot-ready done=$work/shot-done
LUMO_WIN_SHOT_READY="Z:$ready" LUMO_WIN_SHOT_DONE="Z:$done" \
  wine "$build/tests/win/lumo_win_tests.exe" --gtest_filter=HandOff.* >"$work/handoff.log" 2>&1 </dev/null &
holder=$!
for i in $(seq 1 120); do
  [ -f "$ready" ] && break
  kill -0 "$holder" 2>/dev/null || break
  sleep 0.25
done
if [ -f "$ready" ]; then
  sleep 1
  import -window root "$screens/wine-game.png" || fail "no screenshot of the game window"
else
  fail "the game window did not show: $(tail -20 "$work/handoff.log")"
fi
touch "$done"
wait "$holder" || fail "the hand-off test failed: $(tail -20 "$work/handoff.log")"
holder=
exit $status
