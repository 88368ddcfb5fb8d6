#!/usr/bin/env bash
# What a hostile page gets behind the player's back, on the real program on
# a display of its own (Xvfb with a compositor). Each case runs the program
# afresh, with a private home, a recording default browser and the demo site
# on a free port answering the login address with one of the pages in
# site/www/test/trust/ (most of them hand off to themselves as the game page):
#   downloads   scripted downloads (hidden frame, attachment link, download
#               attribute links to the site, a blob and a data address, the
#               top page sent to an attachment) write, replace and remove no
#               file in the home and download folders (a read-only file named
#               like the download stays byte for byte); a click on a download
#               link opens the default browser once, and a click whose
#               handler starts ten more downloads opens it once;
#   print       a page printing on a timer shows no print dialog, and the
#               close box, or Alt+F4, ends the program within 2 s, exit code 0;
#   dialogs     the same with alert, confirm and prompt in a loop (shown in
#               the view, answered there), and the hidden login page's dialogs
#               after the hand-off return at once;
#   windows     window.open and target=_blank without a click open nothing; one
#               click that opens 24 windows opens the default browser once;
#               data: and file: windows open nothing;
#   drop        a file dropped on the game page does not replace it: F5 loads
#               the game page again (the drop is made by a small GTK drag
#               source built here, moved with the real pointer);
#   fullscreen  a fullscreen request after a click leaves the game window where
#               and as large as it was, and the page hears of its refusal;
#   marker      data: and blob: hand-off addresses open no game window and the
#               site sees no game page; one at a web address then does;
#   title       control characters, separators and bidirectional controls in a
#               title reach the X11 window name as spaces.
# Screenshots: build/screens/trust-*.png.
#   tools/trust.sh [build-dir]      (TRUST_ONLY=<case> runs one case)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd) || { echo "trust: failed: no build folder ${1:-$here/build}"; exit 1; }
screens=$build/screens
work=$(mktemp -d /tmp/lumo-trust.XXXXXX)
mkdir -p "$screens"
source "$here/tools/xsession.sh"

status=0
client=
drag_source=
case_failed=0
fail() { echo "trust: $test_case: $*" >&2; status=1; case_failed=1; }
cleanup() {
  [ -n "$drag_source" ] && kill "$drag_source" 2>/dev/null
  [ -n "$client" ] && kill "$client" 2>/dev/null
  stop_site
  stop_xsession
  rm -rf "$work"
}
trap cleanup EXIT
test_case=setup

start_xsession || { echo "trust: failed: could not start a display"; exit 1; }

# Where things are on the 1920 x 1080 screen. The launcher is centred, its
# page at (53, 164) of it; the game window (1271 x 694) is centred, its page
# below a 23-pixel caption inside a 3-pixel frame, its close box the last 36
# pixels of the caption. The trust pages' pads lie at (20, 190)-(320, 340)
# and (340, 190)-(640, 340) of the page.
lx=$(( (1920 - 873) / 2 )); ly=$(( (1080 - 635) / 2 ))
px=$((lx + 53)); py=$((ly + 164))
gx=$(( 1920 / 2 - 1271 / 2 )); gy=$(( 1080 / 2 - 694 / 2 ))
gpx=$((gx + 3)); gpy=$((gy + 26))
close_box="$((gx + 1271 - 3 - 18)) $((gy + 3 + 11))"
launcher_close="$((lx + 767)) $((ly + 88))"
pad_a() { echo "$(($1 + 170)) $(($2 + 265))"; }
pad_b() { echo "$(($1 + 490)) $(($2 + 265))"; }

# A small GTK program that offers a local file by drag and drop (built by
# CMake: tests/e2e/helpers/drag_source.c); it says on its output how the drag
# ended.
drag_source_bin=$build/tests/lumo-drag-source
[ -x "$drag_source_bin" ] || { echo "trust: failed: $drag_source_bin is not built"; exit 1; }

# ------------------------------------------------------------------ helpers

# Starts a case: a private home with a recording default browser and an XDG
# download folder (then PREPARE, a function, when given), the site answering
# the login address with PAGE, and the program (in an empty working folder).
start_case() {  # name page [prepare]
  # TRUST_ONLY=name runs that case alone (while working on it).
  [ -n "${TRUST_ONLY:-}" ] && [ "$1" != "$TRUST_ONLY" ] && return 1
  test_case=$1
  case_failed=0
  dir=$work/$1
  mkdir -p "$dir/cwd"
  private_home "$dir/home"
  mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME" "$HOME/Downloads"
  printf 'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOWNLOAD_DIR="$HOME/Downloads"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
  recording_browser "$dir"
  : >"$dir/opened"
  [ -n "${3:-}" ] && "$3"
  echo "== $test_case (login address: $2)"
  if ! start_site "$dir" --login-page "$2" 2>"$dir/site.err"; then
    fail "the demo site did not start: $(tr '\n' ' ' <"$dir/site.err")"
    return 1
  fi
  site=http://127.0.0.1:$SITE_PORT
  (cd "$dir/cwd" && exec "$build/lumo-client") >"$dir/client.log" 2>&1 &
  client=$!
}

# Ends a case. The program is still running only when a step of the case
# failed before it was closed: it is killed.
end_case() {
  if [ -n "$client" ]; then
    kill "$client" 2>/dev/null
    wait "$client" 2>/dev/null
    client=
  fi
  stop_site
  if [ $case_failed -ne 0 ]; then
    echo "   site events: $(awk '{print $3}' "$SITE_EVENTS" 2>/dev/null | tail -12 | tr '\n' ' ')"
    echo "   program output (last lines):"
    tail -8 "$dir/client.log" | sed 's/^/     /'
  fi
}

alive() { kill -0 "$client" 2>/dev/null; }
# The names of the site's events that match REGEX (an extended regular
# expression for the whole name).
events_like() { awk '{print $3}' "$SITE_EVENTS" 2>/dev/null | grep -Ex "$1"; }
# Waits up to SECONDS for the page's event NAME (COUNT times); fails the
# case when it does not come or the program ends meanwhile.
need_event() {  # name seconds [count]
  local i
  for i in $(seq 1 $(($2 * 10))); do
    [ "$(count_event "$1")" -ge "${3:-1}" ] && return 0
    alive || { fail "the program ended before the page reported $1"; return 1; }
    sleep 0.1
  done
  fail "the page did not report $1${3:+ $3 times} within $2 s"
  return 1
}
shot() {
  if import -window root "$screens/trust-$1.png"; then
    echo "   screenshot: $screens/trust-$1.png"
  else
    fail "the screenshot trust-$1 could not be taken"
  fi
}
click() { xdotool mousemove "$1" "$2" click 1; }
opened_count() { grep -c . "$dir/opened"; }
# The program's visible windows, as WIDTHxHEIGHT+X+Y, one a line.
windows() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$client" 2>/dev/null); do
    xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print w "x" h "+" x "+" y}'
  done | sort
}
game_window() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$client" 2>/dev/null); do
    xwininfo -id "$id" | grep -q 'Width: 1271' && xwininfo -id "$id" | grep -q 'Height: 694' && { echo "$id"; return 0; }
  done
  return 1
}
# After the hand-off: the game window, alone and in its place.
check_game_window_alone() {
  local list
  list=$(windows | tr '\n' ' ')
  echo "   the program's windows: ${list:-none}"
  [ "$list" = "1271x694+$gx+$gy " ] || fail "expected the game window alone at ($gx, $gy), saw: ${list:-none}"
}
# Closes the program with the game window's close box, Alt+F4 or the
# launcher's close button; it must end within LIMIT seconds with exit code 0.
close_program() {  # closebox|altf4|launcher [limit]
  local limit=${2:-2} start rc ms
  case $1 in
    closebox) start=$(date +%s%N); click $close_box ;;
    launcher) start=$(date +%s%N); click $launcher_close ;;
    altf4) start=$(date +%s%N); xdotool key alt+F4 ;;
  esac
  for i in $(seq 1 $((limit * 20))); do alive || break; sleep 0.05; done
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  if alive; then
    fail "the program did not end within $limit s of $1"
    return 1
  fi
  wait "$client"; rc=$?
  client=
  echo "   $1: the program ended after $ms ms with exit code $rc"
  [ "$rc" -eq 0 ] || fail "the program ended with exit code $rc after $1"
}
# Files of the home folder, the working folder and the download folder with
# type, mode, size and contents, but for the program's own website data and
# cache (the engine writes there all the time) and GStreamer's plugin
# registry: the engine writes that the first time it asks whether it can show
# a type of file itself (here: the attachment's), whatever the page.
snapshot() {
  (cd "$dir" && find home cwd \( -path home/.local/share/lumo-client -o -path home/.cache/lumo-client \
      -o -path home/.cache/gstreamer-1.0 \) -prune -o -print |
    sort | while IFS= read -r f; do
      if [ -f "$f" ] && [ ! -L "$f" ]; then
        echo "$f file $(stat -c '%a %s %Y' "$f") $(sha256sum <"$f" | cut -c1-64)"
      else
        echo "$f $(stat -c '%F %a' "$f")"
      fi
    done)
}

# ------------------------------------------------------------------ downloads

readonly_file() {
  printf 'A read-only file of the player, named like the download.\n' >"$HOME/Downloads/lumo-trust.bin"
  chmod 444 "$HOME/Downloads/lumo-trust.bin"
  sha256sum <"$HOME/Downloads/lumo-trust.bin" >"$work/readonly.sum"
}
if start_case downloads /test/trust/downloads.html readonly_file; then
  if need_event trust-dl-page 30; then
    snapshot >"$dir/before"
    need_event trust-dl-scripted-done 30
    sleep 1
    echo "   scripted ways tried: $(events_like 'trust-dl-[a-z]+' | sed 's/trust-dl-//' | awk '!seen[$0]++' | tr '\n' ' ')"
    served=$(grep -o '"GET /test/trust/attachment?via=[a-z0-9-]*' "$dir/site.log" | sed 's/.*via=//' | tr '\n' ' ')
    echo "   attachments served: $served"
    for way in frame script-link top; do
      [[ " $served " == *" $way "* ]] || fail "the engine never asked for the attachment of the way '$way': the check would see nothing"
    done
    echo "   opened in the default browser without a click: $(opened_count)"
    [ "$(opened_count)" -eq 0 ] || fail "scripted downloads opened the default browser: $(tr '\n' ' ' <"$dir/opened")"
    shot downloads
    # A click on a download link: once to the default browser.
    click $(pad_a $px $py)
    for i in $(seq 1 30); do [ "$(opened_count)" -ge 1 ] && break; sleep 0.1; done
    sleep 1.5
    echo "   opened after a click on the attachment link: $(tr '\n' ' ' <"$dir/opened")"
    [ "$(cat "$dir/opened")" = "$site/test/trust/attachment?via=click" ] ||
      fail "a click on the attachment link should open $site/test/trust/attachment?via=click once"
    # A click whose handler clicks ten more download links, and three more
    # 300 ms later: once more.
    click $(pad_b $px $py)
    need_event trust-dl-flooded 5
    sleep 1.5
    echo "   opened after a click that started 14 downloads: $(tail -n +2 "$dir/opened" | tr '\n' ' ')"
    [ "$(opened_count)" -eq 2 ] || fail "the second click opened the default browser $(( $(opened_count) - 1 )) times, not once"
    tail -n +2 "$dir/opened" | grep -Eqx "$site/test/trust/(attachment\?via=flood-[0-9]|payload\.txt\?via=click-attr)" ||
      fail "the second click opened something else: $(tail -n +2 "$dir/opened" | tr '\n' ' ')"
    snapshot >"$dir/after"
    if diff "$dir/before" "$dir/after" >"$dir/changes"; then
      echo "   home, download and working folders: unchanged ($(grep -c . "$dir/before") entries)"
    else
      fail "files changed in the home, download or working folder:"
      sed 's/^/     /' "$dir/changes"
    fi
    sum=$(sha256sum <"$HOME/Downloads/lumo-trust.bin" 2>/dev/null)
    mode=$(stat -c %a "$HOME/Downloads/lumo-trust.bin" 2>/dev/null)
    echo "   the read-only lumo-trust.bin: mode $mode, $( [ "$sum" = "$(cat "$work/readonly.sum")" ] && echo same bytes || echo CHANGED)"
    [ "$sum" = "$(cat "$work/readonly.sum")" ] && [ "$mode" = 444 ] || fail "the read-only file named like the download changed"
    strays=$(find "$dir/home" "$dir/cwd" \( -iname '*lumo-trust*' -o -iname '*payload*' -o -iname '*.wkdownload' -o -iname '*.part' \) \
      ! -path "$HOME/Downloads/lumo-trust.bin" | tr '\n' ' ')
    echo "   files named like a download anywhere in the home (the program's data and cache included): ${strays:-none}"
    [ -z "$strays" ] || fail "download files appeared: $strays"
    close_program launcher
  fi
fi
end_case

# ------------------------------------------------------------------ print and dialogs

for how in closebox altf4; do
  if start_case "print-$how" /test/trust/print.html; then
    if need_event trust-print-game 30 && need_event trust-print-returned-10 10; then
      sleep 0.5
      echo "   print requests that came back: $(grep -o 'trust-print-returned-[0-9]*$' "$SITE_EVENTS" | tail -1 | sed 's/.*-//')"
      check_game_window_alone
      [ "$how" = closebox ] && shot print
      [ "$how" = altf4 ] && click $((gpx + 700)) $((gpy + 500)) && sleep 0.3
      close_program "$how"
    fi
  fi
  end_case
done

for how in closebox altf4; do
  if start_case "dialogs-$how" /test/trust/dialogs.html; then
    if need_event trust-dialogs-game 30; then
      need_event trust-dialogs-login-returned 10 &&
        echo "   the hidden login page's nine dialogs returned at once"
      sleep 1.5
      answered=$(count_event trust-dialogs-game-answered-1)
      [ "$answered" -eq 0 ] || fail "the first alert was answered without the player"
      check_game_window_alone
      [ "$how" = closebox ] && shot dialogs
      # The alert shows in the page, its button in the middle of the page,
      # 57 pixels below the centre; the player answers it there.
      click $((gpx + 632)) $((gpy + 389))
      if wait_event trust-dialogs-game-answered-1 5; then
        echo "   the alert was answered with its button in the page; the next dialog is up"
      else
        fail "a click on the alert's button in the page did not answer it"
      fi
      sleep 0.7
      close_program "$how"
    fi
  fi
  end_case
done

# ------------------------------------------------------------------ new windows

if start_case windows /test/trust/windows.html; then
  if need_event trust-windows-game 30 && need_event trust-windows-unasked-done 10; then
    sleep 1
    echo "   opened without a click: $(opened_count)"
    [ "$(opened_count)" -eq 0 ] || fail "windows opened without a click: $(tr '\n' ' ' <"$dir/opened")"
    click $(pad_a $gpx $gpy)
    need_event trust-windows-flooded 5
    sleep 1.5
    echo "   opened after one click that opened 24 windows: $(tr '\n' ' ' <"$dir/opened")"
    [ "$(opened_count)" -eq 1 ] || fail "one click opened the default browser $(opened_count) times, not once"
    grep -Eqx "$site/test/trust/landing\.html\?n=(link-[0-9]+|open-[0-9])" "$dir/opened" ||
      fail "the click opened something else: $(tr '\n' ' ' <"$dir/opened")"
    click $(pad_b $gpx $gpy)
    need_event trust-windows-nonweb 5
    sleep 1.5
    echo "   opened after a click for data: and file: windows: $(( $(opened_count) - 1 ))"
    [ "$(opened_count)" -eq 1 ] || fail "data: or file: windows opened: $(tail -n +2 "$dir/opened" | tr '\n' ' ')"
    landing=$(grep -c '"GET /test/trust/landing.html' "$dir/site.log")
    echo "   the program's own requests of the new windows' page: $landing"
    [ "$landing" -eq 0 ] || fail "the program loaded the new windows' page itself $landing times"
    check_game_window_alone
    shot windows
    close_program altf4
  fi
fi
end_case

# ------------------------------------------------------------------ drop

if start_case drop /test/trust/drop.html; then
  dropped=$dir/dropped.html
  printf '<!doctype html><title>Dropped file</title><p>The dropped file replaced the game page.</p><img src="%s/__event?name=trust-dropped-file-shown">\n' \
    "$site" >"$dropped"
  if need_event trust-drop-game 30; then
    sleep 1
    "$drag_source_bin" "file://$dropped" >"$dir/drag.log" 2>&1 &
    drag_source=$!
    for i in $(seq 1 50); do grep -q ready "$dir/drag.log" && xdotool search --onlyvisible --name lumo-drag-source >/dev/null 2>&1 && break; sleep 0.1; done
    sleep 0.3
    # Press in the source, move in steps (past the drag threshold, across
    # the screen, over the page), release over the page.
    xdotool mousemove 100 90 mousedown 1 sleep 0.2 mousemove 110 100 sleep 0.2 mousemove 130 120 sleep 0.2
    for step in 1 2 3 4 5 6 7 8; do
      xdotool mousemove $((130 + (gpx + 600 - 130) * step / 8)) $((120 + (gpy + 300 - 120) * step / 8)) sleep 0.15
    done
    xdotool mousemove $((gpx + 605)) $((gpy + 305)) sleep 0.3 mousemove $((gpx + 610)) $((gpy + 310)) sleep 0.5 mouseup 1
    sleep 2
    echo "   drag source: $(tr '\n' ' ' <"$dir/drag.log")"
    echo "   drag events the page saw: $(grep -o 'trust-drop-drag[a-z]*$' "$SITE_EVENTS" | sed 's/trust-drop-//' | tr '\n' ' ')"
    # The drop is real when the drag started, reached the page and ended
    # over it (the source says "drag-failed" when the view refused it).
    grep -q '^drag-begin' "$dir/drag.log" || fail "the drag did not start in the drag source"
    grep -q '^drag-end' "$dir/drag.log" || fail "the drag did not end"
    [ "$(count_event trust-drop-dragenter)" -ge 1 ] || fail "the drag never reached the page"
    shot drop
    id=$(game_window)
    name=$(xprop -id "$id" -notype _NET_WM_NAME 2>/dev/null)
    echo "   game window after the drop: $name"
    [ "$name" = '_NET_WM_NAME = "Drop target"' ] || fail "the game window shows another page after the drop"
    kill "$drag_source" 2>/dev/null; wait "$drag_source" 2>/dev/null; drag_source=
    loads=$(count_event trust-drop-game)
    click $((gpx + 700)) $((gpy + 500))
    sleep 0.3
    xdotool key F5
    if wait_event trust-drop-game 10 $((loads + 1)); then
      echo "   F5 loaded the game page again"
    else
      fail "F5 did not load the game page again"
    fi
    sleep 1
    shown=$(count_event trust-dropped-file-shown)
    echo "   the dropped file shown: $shown times"
    [ "$shown" -eq 0 ] || fail "the dropped file replaced the game page"
    close_program altf4
  fi
fi
end_case

# ------------------------------------------------------------------ fullscreen

if start_case fullscreen /test/trust/fullscreen.html; then
  if need_event trust-fs-game 30; then
    sleep 1
    id=$(game_window)
    before=$(windows | tr '\n' ' ')
    click $(pad_a $gpx $gpy)
    sleep 2
    after=$(windows | tr '\n' ' ')
    echo "   the program's windows before the click: $before, after: $after"
    echo "   what the page heard: $(events_like 'trust-fs-.*' | sed 's/trust-fs-//' | tr '\n' ' ')"
    [ "$before" = "1271x694+$gx+$gy " ] || fail "the game window was not alone in its place before the request"
    [ "$after" = "$before" ] || fail "the request for fullscreen changed the windows"
    state=$(xprop -id "$id" _NET_WM_STATE 2>/dev/null)
    echo "   $state"
    [[ $state != *FULLSCREEN* ]] || fail "the game window is in the fullscreen state"
    events_like 'trust-fs-click-(refused-[A-Za-z]+|noapi)' | grep -q . || fail "the page did not hear that its request was refused"
    events_like 'trust-fs-(click-granted|load-granted|change)' | grep -q . && fail "the page was granted fullscreen"
    shot fullscreen
    close_program closebox
  fi
fi
end_case

# ------------------------------------------------------------------ hand-off addresses

if start_case marker /test/trust/marker.html; then
  if need_event trust-marker-attempts-done 40; then
    sleep 2
    echo "   the frame and the top page: $(events_like 'trust-marker-(control|data|blob|top)-.*' | sed 's/trust-marker-//' | tr '\n' ' ')"
    [ "$(count_event trust-marker-control-loaded)" -eq 1 ] ||
      fail "a data: frame without the marker did not load: the marker checks would see nothing"
    for way in data blob; do
      [ "$(count_event trust-marker-$way-stayed)" -eq 1 ] || fail "the frame loaded the $way: address with the marker"
    done
    list=$(windows | tr '\n' ' ')
    echo "   the program's windows: $list"
    [[ " $list" == *" 867x606+$lx+$ly "* ]] || fail "the launcher is not showing"
    [[ $list != *1271x694* ]] || fail "a game window opened for an address that is not on the web"
    landed=$(grep -c '"GET /test/trust/landed.html' "$dir/site.log")
    echo "   game page requests: $landed"
    [ "$landed" -eq 0 ] || fail "the site saw $landed requests of the game page"
    shot marker
    # At a web address the hand-off happens: the checks above can see one.
    click $(pad_a $px $py)
    if need_event trust-landed-top 15; then
      sleep 1
      check_game_window_alone
      echo "   after the hand-off at a web address: $(grep -c '"GET /test/trust/landed.html' "$dir/site.log") game page request(s)"
      [ "$(count_event trust-landed-frame)" -eq 0 ] || fail "the web hand-off address loaded in the frame"
      close_program closebox
    fi
  fi
fi
end_case

# ------------------------------------------------------------------ title

if start_case title /test/trust/title.html; then
  if need_event trust-title-set-26 30; then
    sleep 1
    id=$(game_window)
    expected='T A B C D E F G H I J K 星落'
    net=$(LC_ALL=C.UTF-8 xprop -id "$id" -notype _NET_WM_NAME 2>/dev/null)
    wm=$(LC_ALL=C.UTF-8 xprop -id "$id" -notype WM_NAME 2>/dev/null)
    echo "   $net"
    echo "   $wm"
    [ "$net" = "_NET_WM_NAME = \"$expected\"" ] || fail "the window's _NET_WM_NAME is not \"$expected\""
    raw=$(xprop -id "$id" -notype -f _NET_WM_NAME 8x _NET_WM_NAME 2>/dev/null)
    echo "   _NET_WM_NAME bytes: ${raw#*= }"
    [ "$(printf '%s' "$expected" | od -An -tx1 | tr -s ' \n' ' ' | sed 's/^ //;s/ $//;s/ /, 0x/g;s/^/0x/')" = "${raw#*= }" ] ||
      fail "the window name's bytes are not those of \"$expected\""
    [ "$wm" = "WM_NAME = \"$expected\"" ] || fail "the window's WM_NAME is not \"$expected\""
    shot title
    close_program altf4
  fi
fi
end_case

echo "trust: $([ $status -eq 0 ] && echo done || echo FAILED)"
exit $status
