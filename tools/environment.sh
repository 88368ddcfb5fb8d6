#!/usr/bin/env bash
# The environment the program starts with and the one it passes on. The
# program follows the scale of a session's GDK_SCALE (windows that many times
# larger in device pixels) and draws its text at its own size whatever
# GDK_DPI_SCALE says, but a program it starts
# (the default browser; here a recording handler that writes down its
# environment) gets GDK_SCALE, GDK_DPI_SCALE and GDK_BACKEND as the session
# had them, unset where they were unset. With GDK_BACKEND=wayland and an X
# display it starts on X11; with no display it says what it needs and exits
# non-zero at once. Screenshots: build/screens/environment-*.png.
#   tools/environment.sh [build-dir]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
screens=$build/screens
work=$(mktemp -d /tmp/lumo-environment.XXXXXX)
mkdir -p "$screens"
source "$here/tools/xsession.sh"

private_home "$work/home"
# A recording handler stands in for the default web browser: it writes down
# the address and its whole environment.
recording_browser "$work" env

fail() { echo "environment: $*" >&2; status=1; }
status=0
cleanup() {
  [ -n "${client:-}" ] && kill "$client" 2>/dev/null
  stop_site
  stop_xsession
  rm -rf "$work"
}
trap cleanup EXIT

# ---------------------------------------------------------------- no display
# Nothing to open: the program exits non-zero within a few seconds and says
# what it needs. One case has no display at all, the other a Wayland backend
# asked for and an X display that does not answer.
needs="needs an X11 display (or XWayland on a Wayland session); none could be opened"
dead=
for n in $(seq 200 260); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { dead=":$n"; break; }
done
[ -n "$dead" ] || fail "no free display number for the unreachable display"
while IFS='|' read -r name expected vars; do
  start=$(date +%s%N)
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY -u GDK_BACKEND -u GDK_SCALE -u GDK_DPI_SCALE $vars \
    timeout 10 "$build/lumo-client" </dev/null >"$work/out" 2>"$work/err"
  rc=$?
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  echo "$name: exit code $rc after $ms ms: $(cat "$work/err")"
  [ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] || fail "$name: exit code $rc, not a failure of its own"
  [ "$ms" -lt 5000 ] || fail "$name: took $ms ms to give up"
  grep -qF "lumo-client: $needs ($expected)" "$work/err" || fail "$name: stderr does not say what the program needs"
done <<EOF
no display|DISPLAY is not set|
unreachable X display, Wayland backend asked for|DISPLAY=$dead|DISPLAY=$dead GDK_BACKEND=wayland
EOF

# ---------------------------------------------------------------- on a display
# A screen that a launcher at scale 2 fits on.
XSESSION_SCREEN=3840x2160 start_xsession || { echo "environment: could not start a display"; exit 1; }
SITE_PORT_WANTED=8610 start_site "$work" || { echo "environment: the demo site did not start"; exit 1; }

win_geometry() {  # window name -> "x y w h" of the first match
  local id
  id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || return 1
  [ -n "$id" ] || return 1
  xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
# NAME=VALUE in the recorded environment, or NAME absent when VALUE is "-".
child_has() {  # name value
  if [ "$2" = - ]; then
    ! grep -q "^$1=" "$work/child-env"
  else
    grep -qx "$1=$2" "$work/child-env"
  fi
}

# The launcher is centred: 867 x 606 of its own pixels, its page at (53, 164),
# 673 x 413; the home link at (40, 96), 127 x 74; the close button at (760, 80).
# At scale s each of its pixels is s x s device pixels, on a screen of
# 3840 / s x 2160 / s of them.

# Each case starts the program with the session variables given (the others
# unset), checks the launcher's size, photographs its page, clicks the home
# link and checks what the handler was given, then closes the launcher.
#   name | session variables | scale | GDK_SCALE GDK_DPI_SCALE GDK_BACKEND the child must see ("-": unset)
while IFS='|' read -r name vars s want_scale want_dpi want_backend; do
  lx=$(( (3840 / s - 873) / 2 * s )); ly=$(( (2160 / s - 635) / 2 * s ))
  hx=$((lx + (40 + 63) * s)); hy=$((ly + (96 + 37) * s))
  rm -f "$work/opened" "$work/child-env"
  n=$(count_event login-loaded)
  xdotool mousemove 0 0
  # shellcheck disable=SC2086
  env -u WAYLAND_DISPLAY -u GDK_BACKEND -u GDK_SCALE -u GDK_DPI_SCALE $vars \
    "$build/lumo-client" </dev/null >"$work/client-$name.log" 2>&1 &
  client=$!
  if ! wait_event login-loaded 20 $((n + 1)); then
    fail "$name: the login page never loaded ($(head -c 300 "$work/client-$name.log"))"
    kill "$client" 2>/dev/null; wait "$client" 2>/dev/null; client=
    continue
  fi
  sleep 1.6
  import -window root "$screens/environment-$name.png" || fail "$name: no screenshot"
  convert "$screens/environment-$name.png" -crop $((673 * s))x$((413 * s))+$((lx + 53 * s))+$((ly + 164 * s)) +repage \
    "$work/page-$name.png" ||
    fail "$name: could not cut the page out of the screenshot"
  geometry=$(win_geometry "Lumo Starfall")
  echo "$name: launcher geometry $geometry"
  [ "$geometry" = "$lx $ly $((867 * s)) $((606 * s))" ] ||
    fail "$name: the launcher is not $((867 * s)) x $((606 * s)) device pixels at ($lx, $ly)"

  xdotool mousemove $hx $hy
  sleep 0.2
  xdotool mousemove $((hx + 1)) $((hy + 1))
  sleep 0.4
  xdotool click 1
  for i in $(seq 1 50); do [ -s "$work/opened" ] && [ -s "$work/child-env" ] && break; sleep 0.1; done
  if ! grep -qx "http://127.0.0.1:8610/" "$work/opened" 2>/dev/null; then
    fail "$name: the home link did not open http://127.0.0.1:8610/ in the default browser"
  else
    echo "$name: the browser saw $(grep -E '^GDK_(SCALE|DPI_SCALE|BACKEND)=' "$work/child-env" | sort | tr '\n' ' ')"
    child_has GDK_SCALE "$want_scale" || fail "$name: the browser did not see GDK_SCALE as $want_scale"
    child_has GDK_DPI_SCALE "$want_dpi" || fail "$name: the browser did not see GDK_DPI_SCALE as $want_dpi"
    child_has GDK_BACKEND "$want_backend" || fail "$name: the browser did not see GDK_BACKEND as $want_backend"
  fi

  xdotool mousemove $((lx + (760 + 7) * s)) $((ly + (80 + 8) * s)) click 1
  for i in $(seq 1 50); do kill -0 "$client" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$client" 2>/dev/null; then
    fail "$name: the close button did not end the program"
    kill "$client"; wait "$client" 2>/dev/null
  else
    wait "$client"; rc=$?
    [ "$rc" -eq 0 ] || fail "$name: the program ended with exit code $rc"
  fi
  client=
done <<'EOF'
plain||1|-|-|-
scaled|GDK_SCALE=2 GDK_DPI_SCALE=0.5|2|2|0.5|-
wayland|GDK_BACKEND=wayland|1|-|-|wayland
EOF

# The login page looks the same whatever backend the session asks for (a few
# pixels may differ where the caret blinks). At scale 2 it is the same page
# twice as large, its text at its own size (GDK_DPI_SCALE left out): halved,
# and both softened a little, it matches the plain one but for glyph edges
# that fall differently (a few hundred pixels; a page zoomed by the text size
# differs in tens of thousands).
#   name | how the page is prepared | fuzz | most pixels that may differ
while IFS='|' read -r name prepare fuzz most; do
  if [ -s "$work/page-plain.png" ] && [ -s "$work/page-$name.png" ]; then
    # shellcheck disable=SC2086
    convert "$work/page-$name.png" $prepare "$work/cmp-$name.png" &&
      convert "$work/page-plain.png" ${prepare#-resize 50%} "$work/cmp-plain-$name.png" ||
      fail "$name: could not prepare the pages for comparing"
    diff=$(compare -metric AE -fuzz "$fuzz" "$work/cmp-plain-$name.png" "$work/cmp-$name.png" null: 2>&1)
    echo "login page pixels that differ from the plain case, $name: $diff"
    [[ "${diff%% *}" =~ ^[0-9]+$ ]] || fail "$name: could not compare the pages ($diff)"
    [[ "${diff%% *}" =~ ^[0-9]+$ ]] && [ "${diff%% *}" -le "$most" ] || fail "$name: the login page is not drawn as in the plain case"
  else
    fail "$name: no page picture to compare"
  fi
done <<'EOF'
scaled|-resize 50% -blur 0x1|10%|2000
wayland|-strip|5%|200
EOF

[ $status -eq 0 ] && echo "environment: done"
exit $status
