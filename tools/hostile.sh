#!/usr/bin/env bash
# The program against a hostile login page, on a display of its own (Xvfb
# with a compositor). The demo site runs with --hostile, so the launcher's
# login address answers with a page that navigates its top page and frames
# 10,000 times (1 MiB, non-ASCII and percent-encoded addresses, near misses
# of the game marker), then goes to the game address twice before and twice
# after the hand-off. Checked: the program lives, exactly one game window
# shows and the launcher does not, the game page loaded once, the program's
# memory (RSS) stays flat after the storm, and Alt+F4 ends it with exit code
# 0. Screenshot: build/screens/hostile.png.
#   tools/hostile.sh [build-dir]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
work=$(mktemp -d /tmp/lumo-hostile.XXXXXX)
source "$here/tools/xsession.sh"
private_home "$work/home"
mkdir -p "$build/screens"

# How long the page may take for its whole loop, and how much the program's
# resident memory may grow while nothing happens after it.
loop_limit_s=300
rss_slack_kib=$((8 * 1024))

status=0
site=
client=
fail() { echo "hostile: $*" >&2; status=1; }
cleanup() {
  [ -n "$client" ] && kill "$client" 2>/dev/null
  if [ -n "$site" ]; then kill "$site" 2>/dev/null; wait "$site" 2>/dev/null; fi
  stop_xsession
  rm -rf "$work"
}
trap cleanup EXIT

# The login page's address was fixed at build time (LUMO_GAME_SITE); the
# hostile site stands in for it on a free port of this machine, to which
# LUMO_DEMO_PORT moves the program's sites (only sites on this machine move).
game_site=$(sed -n 's/^LUMO_GAME_SITE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
game_site=${game_site:-http://127.0.0.1:8610}
case ${game_site#http://127.0.0.1:} in
  ''|*[!0-9]*) echo "hostile: failed: the login page is not on this machine ($game_site), so the hostile site cannot stand in for it"; exit 1 ;;
esac
start_xsession || { echo "hostile: could not start a display"; exit 1; }

python3 "$here/site/server.py" --hostile --port 0 --ready-file "$work/site.port" \
  --event-file "$work/site.events" --log-file "$work/site.log" 2>"$work/site.err" &
site=$!
for i in $(seq 1 100); do [ -s "$work/site.port" ] && break; sleep 0.05; done
[ -s "$work/site.port" ] || { echo "hostile: the site did not start"; exit 1; }
export LUMO_DEMO_PORT=$(cat "$work/site.port")

SITE_EVENTS=$work/site.events
rss_kib() { awk '/^VmRSS:/{print $2}' "/proc/$client/status" 2>/dev/null; }
alive() { kill -0 "$client" 2>/dev/null; }

"$build/lumo-client" >"$work/client.log" 2>&1 &
client=$!

# Wait for the page's loop, following its progress and the program's memory.
seen=
deadline=$((SECONDS + loop_limit_s))
while [ "$(count_event hostile-done)" -lt 1 ]; do
  if ! alive; then fail "the program died during the hostile page's loop"; break; fi
  if [ $SECONDS -ge $deadline ]; then fail "the page did not finish its loop within ${loop_limit_s} s"; break; fi
  last=$(grep -o ' hostile-[a-z0-9-]*$' "$work/site.events" 2>/dev/null | tail -1)
  if [ -n "$last" ] && [ "$last" != "$seen" ]; then
    echo "page:${last} (program RSS $(rss_kib) KiB)"
    seen=$last
  fi
  sleep 0.2
done

if [ $status -eq 0 ]; then
  # Let the game page load, then watch the program's memory for a while.
  wait_event game-loaded 20
  sleep 1
  samples=()
  for i in $(seq 1 10); do
    alive || break
    samples+=("$(rss_kib)")
    sleep 0.5
  done
  echo "program RSS after the loop (KiB, every 0.5 s): ${samples[*]}"
  if [ ${#samples[@]} -eq 10 ]; then
    growth=$(( samples[9] - samples[0] ))
    [ "$growth" -le "$rss_slack_kib" ] || fail "the program's RSS grew by $growth KiB after the loop"
  fi

  alive || fail "the program died after the loop"
  refused=$(grep -o 'hostile-refused-.*$' "$work/site.events" | tr '\n' ' ')
  echo "navigations the engine refused the page: ${refused:-none}"
  # Every game address reached from the login page was cancelled: only the
  # game window asked the site for the game page.
  game_requests=$(grep -c '"GET /game/[?"]' "$work/site.log")
  echo "site: $(grep -c '"GET /test/hostile/frame.html' "$work/site.log") frame documents," \
       "$(grep -c '"GET /test/hostile/nop' "$work/site.log") no-content answers," \
       "$game_requests request(s) of the game page: $(grep -o '"GET /game/[?"][^"]*' "$work/site.log" | tr '\n' ' ')"
  [ "$game_requests" -eq 1 ] || fail "the game page was asked for $game_requests times, not once"

  # Exactly one visible window of the program: the game window, 1271 x 694.
  game_windows=0
  others=()
  for id in $(xdotool search --onlyvisible --pid "$client" 2>/dev/null); do
    size=$(xwininfo -id "$id" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
    if [ "$size" = "1271x694" ]; then game_windows=$((game_windows + 1)); else others+=("$size"); fi
  done
  echo "visible windows of the program: $game_windows of 1271x694, others: ${others[*]:-none}"
  [ "$game_windows" -eq 1 ] || fail "expected exactly one game window, saw $game_windows"
  [ ${#others[@]} -eq 0 ] || fail "other windows of the program are visible: ${others[*]}"
  loads=$(count_event game-loaded)
  echo "game page loads: $loads"
  [ "$loads" -eq 1 ] || fail "the game page loaded $loads times, not once"

  import -window root "$build/screens/hostile.png"
  echo "screenshot: $build/screens/hostile.png"

  # Close the game window with Alt+F4, as a player would.
  gx=$(( 1920 / 2 - 1271 / 2 )); gy=$(( 1080 / 2 - 694 / 2 ))
  xdotool mousemove $((gx + 600)) $((gy + 300)) click 1
  sleep 0.3
  xdotool key alt+F4
  for i in $(seq 1 50); do alive || break; sleep 0.1; done
  if alive; then
    fail "the program did not end after Alt+F4"
  else
    wait "$client"; rc=$?
    [ "$rc" -eq 0 ] || fail "the program ended with exit code $rc"
  fi
  client=
fi

if [ $status -ne 0 ]; then
  echo "hostile: events: $(awk '{print $3}' "$work/site.events" 2>/dev/null | tail -5 | tr '\n' ' ')"
  echo "hostile: program log (last lines):"
  tail -20 "$work/client.log"
fi
[ $status -eq 0 ] && echo "hostile: done"
exit $status
