#!/usr/bin/env bash
# The web views on the real program, on a display of its own (Xvfb with a
# compositor), against the demo site with its login address standing in for
# a test page (site/www/test/views/). Checked, each by pixels of screenshots
# or by what the site saw:
#  - a page without a background shows white, in the game window and in the
#    launcher; after a page with a red background, a page without one leaves
#    no red behind;
#  - the launcher with a login address that answers an empty HTTP 500 shows
#    the program's white error page, says so on stderr, and tries again later
#    and later;
#  - F5 in the game window reloads the page shown after history.back(), and
#    the address the window was opened with before its first load completed;
#  - F5 on a page stuck in a script that never ends (started by a click, or
#    by a timer) loads the page again within 10 s and the program lives;
#  - a right-button press on the login page never reaches the page; a left
#    one does.
# Every run ends with Alt+F4 or the launcher's close button and exit code 0.
# Screenshots: build/screens/views-*.png.
#   tools/views.sh [build-dir]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
screens=$build/screens
work=$(mktemp -d /tmp/lumo-views.XXXXXX)
mkdir -p "$screens"
source "$here/tools/xsession.sh"

status=0
client=
fail() { echo "views: $*" >&2; status=1; run_failed=1; }
cleanup() {
  [ -n "$client" ] && kill "$client" 2>/dev/null
  stop_site
  stop_xsession
  rm -rf "$work"
}
trap cleanup EXIT

# The launcher is centred, 867 x 606, its page at (53, 164), 673 x 413; the
# close button at (760, 80). The game window is centred, 1271 x 694, its page
# at (3, 26), 1265 x 665.
lx=$(( (1920 - 873) / 2 )); ly=$(( (1080 - 635) / 2 ))
px=$((lx + 53)); py=$((ly + 164))
gx=$(( 1920 / 2 - 1271 / 2 )); gy=$(( 1080 / 2 - 694 / 2 ))
qx=$((gx + 3)); qy=$((gy + 26))

# ---------------------------------------------------------------- helpers

# The site on a free port (the program follows it: LUMO_DEMO_PORT), its login address
# answering as PAGE would. Its events and request log go into a folder named
# after RUN.
start_views_site() {  # run page
  mkdir -p "$work/$1"
  if ! start_site "$work/$1" --login-page "$2" 2>"$work/$1/site.err"; then
    fail "$1: the site did not start: $(cat "$work/$1/site.err")"
    return 1
  fi
  SITE_LOG=$work/$1/site.log
}

# Requests of the site whose path (and query) starts with PREFIX.
requests() { grep -c "\"GET $1" "$SITE_LOG" 2>/dev/null; }
wait_requests() {  # prefix seconds count
  local i
  for i in $(seq 1 $(($2 * 10))); do
    [ "$(requests "$1")" -ge "$3" ] && return 0
    sleep 0.1
  done
  return 1
}

# Starts the program for RUN with a home of its own; stderr to RUN.err.
start_client() {  # run
  private_home "$work/home-$1"
  run_failed=0
  xdotool mousemove 0 0
  "$build/lumo-client" </dev/null >"$work/$1.out" 2>"$work/$1.err" &
  client=$!
}
alive() { [ -n "$client" ] && kill -0 "$client" 2>/dev/null; }
# Ends the program the way a player would (Alt+F4 on the game window, or the
# launcher's close button) and checks that it ends with exit code 0.
end_client() {  # run game|launcher
  if ! alive; then
    fail "$1: the program died before the end of the run"
    [ -n "$client" ] && { wait "$client" 2>/dev/null; echo "views: $1: exit code $?" >&2; }
  else
    if [ "$2" = game ]; then
      xdotool mousemove $((qx + 900)) $((qy + 500)) click 1
      sleep 0.3
      xdotool key alt+F4
    else
      xdotool mousemove $((lx + 760 + 7)) $((ly + 80 + 8)) click 1
    fi
    local i
    for i in $(seq 1 50); do alive || break; sleep 0.1; done
    if alive; then
      fail "$1: the program did not end when closed"
      kill "$client"; wait "$client" 2>/dev/null
    else
      wait "$client"; local rc=$?
      [ "$rc" -eq 0 ] || fail "$1: the program ended with exit code $rc"
    fi
  fi
  client=
  if [ "${run_failed:-0}" -ne 0 ]; then
    echo "views: $1: site events: $(awk '{print $3}' "$SITE_EVENTS" 2>/dev/null | tr '\n' ' ')" >&2
    echo "views: $1: program stderr (last lines):" >&2
    tail -5 "$work/$1.err" >&2
  fi
}

shot() {  # name
  if import -window root "$screens/$1.png"; then
    echo "screenshot: $screens/$1.png"
  else
    fail "the screenshot $1 could not be taken"
    return 1
  fi
}
# The colour of one pixel as "r,g,b" (0-255).
pixel() {  # file x y
  convert "$1" -crop "1x1+$2+$3" +repage -format '%[fx:round(255*r)],%[fx:round(255*g)],%[fx:round(255*b)]' info:
}
# The share (0-1, four decimals) of the pixels of a rectangle that have
# exactly COLOUR; "error" when the image cannot be read.
share_of() {  # file colour w h x y
  convert "$1" -crop "$3x$4+$5+$6" +repage -fill black +opaque "$2" -fill white -opaque "$2" \
    -format '%[fx:mean]' info: 2>/dev/null || echo error
}
# Fails unless at least MIN of the rectangle has COLOUR; says what it saw,
# with the pixels at its corners and centre.
expect_share() {  # what file colour min w h x y
  local what=$1 file=$2 colour=$3 min=$4 w=$5 h=$6 x=$7 y=$8 share
  share=$(share_of "$file" "$colour" "$w" "$h" "$x" "$y")
  echo "$what: $share of ${w}x${h}+$x+$y is $colour; pixels:" \
    "$(pixel "$file" $((x + 2)) $((y + 2))) $(pixel "$file" $((x + w - 3)) $((y + 2)))" \
    "$(pixel "$file" $((x + w / 2)) $((y + h / 2)))" \
    "$(pixel "$file" $((x + 2)) $((y + h - 3))) $(pixel "$file" $((x + w - 3)) $((y + h - 3)))"
  if ! [[ $share =~ ^[0-9.]+(e-?[0-9]+)?$ ]]; then
    fail "$what: the screenshot $file could not be measured"
  elif ! awk -v s="$share" -v m="$min" 'BEGIN { exit !(s >= m) }'; then
    fail "$what: only $share of the area is $colour, not at least $min"
  fi
}

white='#FFFFFF'
red='#C8102E'

# ---------------------------------------------------------------- runs

start_xsession || { echo "views: failed: could not start a display"; exit 1; }

# The game window opens at a page without a background: white, not the
# desktop. Then a page with a red background, then one without again: white,
# with no red left. history.back() brings the red page again; F5 reloads it,
# not the page that was left. The pages' link blocks are 320 x 120 at the top
# left, side by side 340 px apart.
run=see-through
if start_views_site $run /test/views/go-nobg.html; then
  start_client $run
  if ! wait_event views-nobg-loaded 20; then
    fail "$run: the game window never showed the page without a background"
  else
    sleep 1.5
    # The page below its link blocks, at its full width.
    if shot views-game-nobg-first; then
      expect_share "$run: first game page, without a background" "$screens/views-game-nobg-first.png" "$white" \
        0.999 1265 500 $qx $((qy + 160))
    fi
    xdotool mousemove $((qx + 500)) $((qy + 60)) click 1
    if ! wait_event views-bg-loaded 10; then
      fail "$run: the link did not lead to the page with a background"
    else
      sleep 1.5
      if shot views-game-bg; then
        expect_share "$run: game page with a red background" "$screens/views-game-bg.png" "$red" 0.999 \
          1265 500 $qx $((qy + 160))
      fi
      xdotool mousemove $((qx + 150)) $((qy + 60)) click 1
      if ! wait_event views-nobg-loaded 10 2; then
        fail "$run: the link did not lead to the page without a background"
      else
        sleep 1.5
        if shot views-game-nobg; then
          expect_share "$run: game page without a background, after the red one" \
            "$screens/views-game-nobg.png" "$white" 0.999 1265 500 $qx $((qy + 160))
        fi
        # Back to the red page (history.back()), then F5.
        xdotool mousemove $((qx + 150)) $((qy + 60)) click 1
        for i in $(seq 1 100); do
          [ "$(count_event views-bg-loaded)" -ge 2 ] || [ "$(count_event views-bg-restored)" -ge 1 ] && break
          sleep 0.1
        done
        echo "$run: back to the red page: loaded $(count_event views-bg-loaded) times," \
          "brought back from the back/forward cache $(count_event views-bg-restored) times"
        if [ "$(count_event views-bg-loaded)" -lt 2 ] && [ "$(count_event views-bg-restored)" -lt 1 ]; then
          fail "$run: history.back() did not show the red page again"
        else
          sleep 1
          shot views-game-back
          bg_before=$(requests /test/views/bg.html); nobg_before=$(requests /test/views/nobg.html)
          loads_before=$(count_event views-bg-loaded)
          xdotool key F5
          wait_event views-bg-loaded 10 $((loads_before + 1)) ||
            fail "$run: F5 after going back did not load the page shown"
          sleep 0.5
          echo "$run: requests after F5: bg.html $bg_before -> $(requests /test/views/bg.html)," \
            "nobg.html $nobg_before -> $(requests /test/views/nobg.html)"
          [ "$(requests /test/views/bg.html)" -gt "$bg_before" ] || fail "$run: F5 did not ask the site for the page shown"
          [ "$(requests /test/views/nobg.html)" -eq "$nobg_before" ] ||
            fail "$run: F5 after going back loaded the page that was left"
        fi
      fi
    fi
  fi
  end_client $run game
  stop_site
fi

# F5 before the game window's first load has completed (the page never
# finishes): the address the window was opened with is loaded again.
run=first-load
if start_views_site $run /test/views/go-slow.html; then
  start_client $run
  if ! wait_requests "/__slow?zarvoclient=1" 20 1; then
    fail "$run: the game window never asked for its never-ending page"
  else
    sleep 1
    xdotool mousemove $((qx + 600)) $((qy + 300)) click 1
    sleep 0.3
    xdotool key F5
    wait_requests "/__slow?zarvoclient=1" 10 2 || fail "$run: F5 before the first load completed loaded nothing"
    echo "$run: requests of the game address: $(requests "/__slow?zarvoclient=1")"
    shot views-game-first-load
  fi
  end_client $run game
  stop_site
fi

# A page stuck in a script that never ends: F5 loads it again within 10 s,
# and the page loaded then answers a click.
for run in stuck-click stuck-timer; do
  start_views_site $run /test/views/go-${run/stuck/loop}.html || continue
  start_client $run
  if ! wait_event views-loop-loaded 20; then
    fail "$run: the game window never showed the page"
  else
    sleep 0.5
    # The click focuses the page and, on the click page, starts the script.
    xdotool mousemove $((qx + 600)) $((qy + 300)) click 1
    if ! wait_event views-loop-stuck 5; then
      fail "$run: the page did not report that it started its endless script"
    else
      sleep 2
      requested=$(requests /test/views/loop.html)
      started=$(date +%s%N)
      xdotool key F5
      if wait_event views-loop-loaded 10 2; then
        echo "$run: the page loaded again $(( ($(date +%s%N) - started) / 1000000 )) ms after F5"
        [ "$(requests /test/views/loop.html)" -gt "$requested" ] || fail "$run: the site did not see the page asked for again"
        sleep 1
        presses=$(count_event views-loop-mousedown-0)
        xdotool mousemove $((qx + 700)) $((qy + 350)) click 1
        wait_event views-loop-mousedown-0 5 $((presses + 1)) || fail "$run: the page loaded after F5 does not answer"
      else
        fail "$run: F5 did not load the stuck page again within 10 s (requests of it: $requested before F5, $(requests /test/views/loop.html) after)"
        # What a second F5 does, for the report.
        xdotool key F5
        if wait_event views-loop-loaded 10 2; then
          echo "$run: a second F5, 10 s after the first, loaded the page again"
        else
          echo "$run: a second F5, 10 s after the first, did not load the page again either"
        fi
      fi
    fi
    shot views-game-$run
    alive || fail "$run: the program died"
    grep -F "does not respond" "$work/$run.err" | sed "s/^/$run: stderr: /"
  fi
  end_client $run game
  stop_site
done

# The login page without a background: white. A right-button press on it
# never reaches the page; a left one does.
run=buttons
if start_views_site $run /test/views/buttons.html; then
  start_client $run
  if ! wait_event views-buttons-loaded 20; then
    fail "$run: the login page never loaded"
  else
    sleep 1.6
    if shot views-login-nobg; then
      # The page below its line of text.
      expect_share "$run: login page without a background" "$screens/views-login-nobg.png" "$white" 0.999 \
        673 353 $px $((py + 60))
    fi
    xdotool mousemove $((px + 336)) $((py + 200))
    sleep 0.2
    xdotool click 3
    sleep 0.5
    xdotool key Escape
    sleep 0.3
    xdotool mousemove $((px + 300)) $((py + 250)) click 1
    wait_event views-buttons-mousedown-0 5 || fail "$run: the left-button press did not reach the page"
    sleep 0.5
    shot views-login-buttons
    echo "$run: the page saw: $(awk '{print $3}' "$SITE_EVENTS" | grep -E 'mousedown|contextmenu' | tr '\n' ' ')"
    [ "$(count_event views-buttons-mousedown-2)" -eq 0 ] || fail "$run: the right-button press reached the page"
    [ "$(count_event views-buttons-contextmenu)" -eq 0 ] || fail "$run: the page was asked for a context menu"
  fi
  end_client $run launcher
  stop_site
fi

# The login address answers an empty HTTP 500: the launcher shows the white
# error page, not its artwork, says so on stderr, and tries again after 1,
# 2, 4, 8 ... s: at most 5 requests in the first 12 s.
run=launcher-500
if start_views_site $run /test/views/empty-500; then
  start_client $run
  t0=$SECONDS
  line="lumo-client: could not load http://127.0.0.1:$SITE_PORT/client/: "
  for i in $(seq 1 100); do grep -qF "$line" "$work/$run.err" && break; sleep 0.1; done
  if grep -qF "$line" "$work/$run.err"; then
    echo "$run: stderr: $(grep -F "$line" "$work/$run.err" | head -1)"
  else
    fail "$run: stderr has no line \"$line...\": $(head -c 400 "$work/$run.err")"
  fi
  sleep 2
  if shot views-launcher-500; then
    # White with a few lines of text: the error page, neither the artwork nor
    # an empty page.
    expect_share "$run: launcher page area with the error page" "$screens/views-launcher-500.png" "$white" 0.85 \
      673 413 $px $py
    share=$(share_of "$screens/views-launcher-500.png" "$white" 673 413 $px $py)
    awk -v s="$share" 'BEGIN { exit !(s < 0.99) }' || fail "$run: the page area shows no text ($share of it is white)"
    for corner in "$((px + 3)) $((py + 3))" "$((px + 669)) $((py + 409))"; do
      [ "$(pixel "$screens/views-launcher-500.png" $corner)" = 255,255,255 ] ||
        fail "$run: the page's corner at $corner is not white"
    done
  fi
  [ $((t0 + 12 - SECONDS)) -gt 0 ] && sleep $((t0 + 12 - SECONDS))
  tries=$(requests /client/)
  echo "$run: requests of the login address in the first 12 s: $tries;" \
    "\"could not load\" lines: $(grep -cF "$line" "$work/$run.err")"
  [ "$tries" -ge 3 ] || fail "$run: the login view did not try again by itself"
  [ "$tries" -le 5 ] || fail "$run: the login view tried $tries times in 12 s: it does not wait longer between tries"
  end_client $run launcher
  stop_site
fi

[ $status -eq 0 ] && echo "views: done"
exit $status
