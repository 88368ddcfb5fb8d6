#!/usr/bin/env bash
# The demo site is down when the program starts: the program keeps running,
# shows its own white error page in the launcher's page area (screenshot
# build/screens/site-down.png) and says on stderr which address it could not
# load. Then the site starts: the login page comes back by itself within 35 s
# (build/screens/site-up.png), and the launcher's close button ends the
# program normally, with exit code 0.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
work=$(mktemp -d /tmp/lumo-sitedown.XXXXXX)
source "$here/tools/xsession.sh"
private_home "$work/home"
status=0
cleanup() { [ -n "${client:-}" ] && kill "$client" 2>/dev/null; stop_site; stop_xsession; rm -rf "$work"; }
trap cleanup EXIT
start_xsession || { echo "site-down: could not start a display"; exit 1; }
# The site's port must be free, or the program would find a site there.
port_free 8610 || { echo "site-down: failed: the site's port 8610 must be free for this test"; exit 1; }
"$build/lumo-client" >"$work/client.log" 2>&1 &
client=$!
mkdir -p "$build/screens"
lx=$(( (1920 - 873) / 2 )); ly=$(( (1080 - 635) / 2 ))
# The launcher's page area: (53, 164), 673 x 413.
px=$((lx + 53)); py=$((ly + 164))
# The share (0-1) of white pixels in the page area of a screenshot.
white_share() {
  convert "$1" -crop "673x413+$px+$py" +repage -fill black +opaque '#FFFFFF' -fill white -opaque '#FFFFFF' \
    -format '%[fx:mean]' info: 2>/dev/null
}
above() { [[ $1 =~ ^[0-9.]+(e-?[0-9]+)?$ ]] && awk -v s="$1" -v m="$2" 'BEGIN { exit !(s >= m) }'; }
line="lumo-client: could not load http://127.0.0.1:8610/client/: "
for i in $(seq 1 150); do grep -qF "$line" "$work/client.log" && break; sleep 0.1; done
kill -0 "$client" 2>/dev/null || { echo "site-down: the program died: $(tail -5 "$work/client.log")"; exit 1; }
if grep -qF "$line" "$work/client.log"; then
  echo "site-down: stderr: $(grep -F "$line" "$work/client.log" | head -1)"
else
  echo "site-down: stderr does not say that http://127.0.0.1:8610/client/ could not be loaded"; status=1
fi
sleep 2
if import -window root "$build/screens/site-down.png"; then
  echo "screenshot: $build/screens/site-down.png"
  # Our error page: white, a few lines of text in the middle.
  share=$(white_share "$build/screens/site-down.png")
  corner=$(convert "$build/screens/site-down.png" -crop "1x1+$((px + 3))+$((py + 3))" \
    -format '%[fx:round(255*r)],%[fx:round(255*g)],%[fx:round(255*b)]' info: 2>/dev/null)
  echo "site-down: page area white: $share; its top left pixel: $corner"
  above "$share" 0.85 || { echo "site-down: the page area does not show the white error page"; status=1; }
  ! above "$share" 0.99 || { echo "site-down: the page area is blank, with no error page"; status=1; }
  [ "$corner" = 255,255,255 ] || { echo "site-down: the page area's corner is not white"; status=1; }
else
  echo "site-down: the screenshot could not be taken"; status=1
fi
# The site comes up: the login view tries again by itself (after 1, 2, 4,
# 8, 16, 30 ... s) and the login page comes back.
echo "site-down: \"could not load\" lines before the site starts: $(grep -cF "$line" "$work/client.log")"
if SITE_PORT_WANTED=8610 start_site "$work"; then
  up=$SECONDS
  if wait_event login-loaded 35; then
    echo "site-down: the login page came back $((SECONDS - up)) s after the site started"
    sleep 1.6
    if import -window root "$build/screens/site-up.png"; then
      echo "screenshot: $build/screens/site-up.png"
      share=$(white_share "$build/screens/site-up.png")
      echo "site-down: page area white after the site came up: $share"
      if ! [[ $share =~ ^[0-9.]+(e-?[0-9]+)?$ ]] || above "$share" 0.5; then
        echo "site-down: the page area still shows the error page"; status=1
      fi
    else
      echo "site-down: the screenshot could not be taken"; status=1
    fi
  else
    echo "site-down: the login page did not come back within 35 s of the site starting"; status=1
  fi
else
  echo "site-down: failed: the demo site could not start on port 8610"; status=1
fi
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
