#!/usr/bin/env bash
# The program's whole journey on a display of its own (Xvfb with a
# compositor) against the demo site, with a screenshot of every step in
# build/screens/. Used by ./run when there is no display, and by the
# end-to-end tests, which check what it reports.
#   tools/journey.sh [build-dir]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
screens=$build/screens
work=$(mktemp -d /tmp/lumo-journey.XXXXXX)
mkdir -p "$screens"
source "$here/tools/xsession.sh"

private_home "$work/home"
# A recording handler stands in for the default web browser.
recording_browser "$work"

fail() { echo "journey: $*" >&2; status=1; }
status=0
cleanup() {
  [ -n "${client:-}" ] && kill "$client" 2>/dev/null
  stop_site
  stop_xsession
  rm -rf "$work"
}
trap cleanup EXIT

start_xsession || { echo "journey: could not start a display"; exit 1; }
SITE_PORT_WANTED=8610 start_site "$work" || { echo "journey: failed: the demo site could not start on port 8610"; exit 1; }

shot() {
  if import -window root "$screens/$1.png"; then
    echo "screenshot: $screens/$1.png"
  else
    fail "the screenshot $1 could not be taken"
  fi
}
# The names of the site's events recorded after the first MARK of them, and
# waiting up to SECONDS until one matches NAME (an extended regular expression).
events_since() { tail -n +$(($1 + 1)) "$SITE_EVENTS" 2>/dev/null | awk '{print $3}'; }
wait_event_since() {  # mark name seconds
  local i
  for i in $(seq 1 $(($3 * 10))); do
    events_since "$1" | grep -Eqx "$2" && return 0
    sleep 0.1
  done
  return 1
}
event_mark() { wc -l <"$SITE_EVENTS" 2>/dev/null || echo 0; }
# Files of the engine's HTTP disk cache in the cache folder.
disk_cache_records() { find "$XDG_CACHE_HOME/lumo-client/WebKitCache" -path '*/Records/*' -type f 2>/dev/null | wc -l; }
win_geometry() {  # window name -> "x y w h" of the first match
  local id
  id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || return 1
  [ -n "$id" ] || return 1
  xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

"$build/lumo-client" >"$work/client.log" 2>&1 &
client=$!
sleep 1.5
shot 1-launcher
wait_event login-loaded 20 || fail "the login page never loaded"
sleep 1.6
shot 2-login-page

# Hovering the home link lights it; clicking it opens the home page in the
# default browser.
lx=$(( (1920 - 873) / 2 )); ly=$(( (1080 - 635) / 2 ))
hx=$((lx + 40 + 63)); hy=$((ly + 96 + 37))
convert "$screens/2-login-page.png" -crop 127x74+$((lx + 40))+$((ly + 96)) "$work/home-normal.png" ||
  fail "the home link could not be cut out of the login page's screenshot"
xdotool mousemove $hx $hy
sleep 0.2
xdotool mousemove $((hx + 1)) $((hy + 1))
sleep 0.6
import -window root -crop 127x74+$((lx + 40))+$((ly + 96)) "$work/home-hover.png" ||
  fail "the screenshot of the hovered home link could not be taken"
# compare exits with 0 for equal images, 1 for different ones, 2 on errors.
diff=$(compare -metric AE "$work/home-normal.png" "$work/home-hover.png" null: 2>&1); rc=$?
echo "home button pixels changed by hovering: $diff"
if [ $rc -gt 1 ] || ! [[ ${diff%% *} =~ ^[0-9]+(\.[0-9]+)?(e\+?[0-9]+)?$ ]]; then
  fail "comparing the home link's faces failed (compare exit code $rc): $diff"
elif [ "${diff%% *}" = 0 ]; then
  fail "hovering the home link did not change its face"
fi
xdotool click 1
for i in $(seq 1 50); do [ -s "$work/opened" ] && break; sleep 0.1; done
echo "opened in the default browser: $(cat "$work/opened" 2>/dev/null)"
grep -qx "http://127.0.0.1:8610/" "$work/opened" 2>/dev/null || fail "the home link did not open http://127.0.0.1:8610/"

# Dragging the launcher by its face moves it and the page with it; drag it back.
before=$(win_geometry "Lumo Starfall")
xdotool mousemove $((lx + 800)) $((ly + 400)) mousedown 1 sleep 0.2 mousemove $((lx + 830)) $((ly + 420)) \
  sleep 0.2 mousemove $((lx + 860)) $((ly + 440)) sleep 0.2 mouseup 1
sleep 0.5
moved=$(win_geometry "Lumo Starfall")
shot 2b-launcher-dragged
xdotool mousemove $((lx + 860)) $((ly + 440)) mousedown 1 sleep 0.2 mousemove $((lx + 830)) $((ly + 420)) \
  sleep 0.2 mousemove $((lx + 800)) $((ly + 400)) sleep 0.2 mouseup 1
sleep 0.5
echo "launcher before the drag: $before, dragged: $moved, back: $(win_geometry "Lumo Starfall")"
[ "$before" = "$lx $ly 867 606" ] || fail "the launcher is not 867 x 606 at ($lx, $ly)"
[ "$moved" = "$((lx + 60)) $((ly + 40)) 867 606" ] || fail "dragging the face did not move the launcher"

# The web content process of the login page dies: the page comes back.
web=$(pgrep -P "$client" -f WebKitWebProcess | head -1)
if [ -n "$web" ]; then
  kill -9 "$web"
  wait_event login-loaded 20 2 || fail "the login page did not come back after its web process was killed"
  sleep 1.2
  echo "login page's web process $web killed; the page loaded again"
else
  fail "no web process found for the login page"
fi

log_in player1
wait_event game-loaded 20 || fail "the game page never loaded"
# The game page greets the player of the login cookie, keeps a mark of its
# own in local storage and shows an emblem that the site lets it cache.
wait_event game-player-player1 5 ||
  fail "the game page does not report the logged-in player: $(events_since 0 | grep -E '^game-(player|guest)' | tr '\n' ' ')"
wait_event_since 0 'game-storage-new-[a-z0-9]{8}' 5 || true
mark_event=$(events_since 0 | grep -Ex 'game-storage-new-[a-z0-9]{8}' | head -1)
local_mark=${mark_event#game-storage-new-}
echo "the game page's first load: $(events_since 0 | grep -E '^game-(player|guest|storage)' | tr '\n' ' ')"
[ -n "$mark_event" ] || fail "the game page did not store a mark in local storage"
emblems=$(count_event game-emblem-served)
[ "$emblems" -eq 1 ] || fail "the emblem was asked for $emblems times on the first load, not once"
sleep 1.5
shot 3-game-window
echo "desktop entry: $(ls "$HOME/Desktop")"

# The game window: 1265 x 665 client area with the frame around it, centred.
gx=$(( 1920 / 2 - 1271 / 2 )); gy=$(( 1080 / 2 - 694 / 2 ))
geometry=$(win_geometry "Lumo Starfall")
echo "game window geometry: $geometry"
[ "$geometry" = "$gx $gy 1271 694" ] || fail "the game window is not 1271 x 694 at ($gx, $gy)"
# Hovering the settings button lights it; a click opens the settings menu.
xdotool mousemove $((gx + 1125)) $((gy + 12))
sleep 0.4
xdotool mousemove $((gx + 1126)) $((gy + 13))
sleep 0.6
shot 4-settings-hover
xdotool click 1
sleep 0.8
shot 5-settings-menu
# The first item reloads the page.
xdotool mousemove $((gx + 1126 - 50 + 30)) $((gy + 26 + 11)) click 1
wait_event game-loaded 15 2 || fail "the menu's reload did not load the page again"
# F5 reloads too, and the emblem comes from the cache.
xdotool mousemove $((gx + 600)) $((gy + 300)) click 1
sleep 0.3
xdotool key F5
wait_event game-loaded 15 3 || fail "F5 did not load the page again"
echo "emblem requests after the menu's reload and F5: $(count_event game-emblem-served)"
[ "$(count_event game-emblem-served)" -eq "$emblems" ] ||
  fail "the emblem was asked for again instead of taken from the cache"
# The engine writes its disk cache a moment after a load.
for i in $(seq 1 100); do [ "$(disk_cache_records)" -gt 0 ] && break; sleep 0.1; done
before=$(find "$XDG_CACHE_HOME/lumo-client" -type f 2>/dev/null | wc -l)
records=$(disk_cache_records)
# F6 clears the cache: the cache folder empties, and after F5 the emblem is
# asked for again; the login cookie and the page's local storage stay.
mark=$(event_mark)
xdotool key F6
sleep 1
after=$(find "$XDG_CACHE_HOME/lumo-client" -type f 2>/dev/null | wc -l)
echo "cache files before F6: $before ($records of the disk cache), after: $after"
[ "$records" -gt 0 ] || fail "the engine kept nothing in its disk cache before F6"
[ "$after" -lt "$before" ] || fail "F6 did not clear the cache folder"
xdotool key F5
wait_event game-loaded 15 4 || fail "the page did not load after F6"
wait_event_since "$mark" game-emblem-served 5 || fail "after F6 and F5 the emblem still came from a cache"
wait_event_since "$mark" game-player-player1 5 ||
  fail "after F6 the page does not play for the logged-in player:" \
       "$(events_since "$mark" | grep -E '^game-(player|guest)' | tr '\n' ' ')"
wait_event_since "$mark" "game-storage-kept-$local_mark" 5 ||
  fail "after F6 the page's local storage lost its mark $local_mark:" \
       "$(events_since "$mark" | grep '^game-storage' | tr '\n' ' ')"
echo "after F6 and F5: $(events_since "$mark" | grep -E '^game-(player|guest|storage|emblem)' | tr '\n' ' ')"
sleep 1
shot 6-after-clearing-cache

# The game page's web process dies: the page comes back (the newest web
# process belongs to the game view).
n=$(count_event game-loaded)
web=$(pgrep -P "$client" -f WebKitWebProcess | sort -n | tail -1)
if [ -n "$web" ]; then
  kill -9 "$web"
  wait_event game-loaded 20 $((n + 1)) || fail "the game page did not come back after its web process was killed"
  echo "game page's web process $web killed; the page loaded again"
  sleep 0.5
  xdotool mousemove $((gx + 600)) $((gy + 300)) click 1
  sleep 0.3
else
  fail "no web process found for the game page"
fi

# Close the game window with Alt+F4: the program ends with exit code 0.
xdotool key alt+F4
for i in $(seq 1 50); do kill -0 "$client" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$client" 2>/dev/null; then
  fail "the program did not end after Alt+F4"
else
  wait "$client"; rc=$?
  [ "$rc" -eq 0 ] || fail "the program ended with exit code $rc"
fi
client=
[ $status -eq 0 ] && echo "journey: done"
exit $status
