#!/usr/bin/env bash
# The program in the player's language, on Xvfb with a compositor: for
# LANG=zh_CN.UTF-8 and LANG=en_US.UTF-8 the client starts with its sites on a
# port where nothing answers, so the launcher shows its error page
# (build/screens/error-page-<language>.png) and writes its "could not load"
# line; then the home link is clicked on a desktop with no program for web
# addresses, so a message box named after the product says so (the screen:
# build/screens/message-box-<language>.png, the box's own window:
# message-box-window-<language>.png) and a stderr line too. Every line the program writes on stderr is in the
# player's language only: Chinese with no English words of ours, English with
# no Chinese.
#   tools/languages.sh [build]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
work=$(mktemp -d /tmp/lumo-languages.XXXXXX)
source "$here/tools/xsession.sh"
status=0
fail() { echo "languages: $*"; status=1; }
client=
cleanup() { [ -n "$client" ] && kill "$client" 2>/dev/null && wait "$client" 2>/dev/null; stop_xsession; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$build/screens"
lx=$(( (1920 - 873) / 2 )); ly=$(( (1080 - 635) / 2 ))
# The launcher's page area: (53, 164), 673 x 413.
px=$((lx + 53)); py=$((ly + 164))

# A port of this machine where nothing listens: bound, then closed again.
dead_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
# The message box: a window of the program that is neither the launcher nor
# the program's hidden leader window.
message_box() {
  xwininfo -root -children 2>/dev/null | grep '"net.lumostarfall.Client"' | grep -v ' 867x606+' | awk '{print $1}' | head -1
}

for case in "zh_CN.UTF-8|无法加载 |服务器拒绝了连接|此桌面上没有可以打开 " \
            "en_US.UTF-8|could not load |the server refused the connection|no program on this desktop opens "; do
  IFS='|' read -r lang load refused none <<<"$case"
  tag=${lang%%.*}
  echo "== LANG=$lang"
  private_home "$work/home-$tag"
  # No program for any address: the system's applications folders are left
  # out (the web engine still finds its settings' schemas).
  mkdir -p "$work/no-data"
  start_xsession || { echo "languages: failed: could not start a display"; exit 1; }
  port=$(dead_port)
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$lang" LUMO_DEMO_PORT="$port" \
      XDG_DATA_DIRS="$work/no-data" GSETTINGS_SCHEMA_DIR=/usr/share/glib-2.0/schemas \
      "$build/lumo-client" >"$work/client-$tag.log" 2>&1 &
  client=$!
  line="lumo-client: $load""http://127.0.0.1:$port/client/"
  for i in $(seq 1 150); do grep -qF "$line" "$work/client-$tag.log" && break; sleep 0.1; done
  if grep -qF "$line" "$work/client-$tag.log"; then
    echo "stderr: $(grep -F "$line" "$work/client-$tag.log" | head -1)"
    grep -F "$line" "$work/client-$tag.log" | head -1 | grep -qF "$refused" ||
      fail "LANG=$lang: the reason is not \"$refused\": $(grep -F "$line" "$work/client-$tag.log" | head -1)"
  else
    fail "LANG=$lang: no \"$load\" line on stderr: $(tail -3 "$work/client-$tag.log")"
  fi
  # The launcher reveals the page a second after it has loaded; nothing on
  # the screen says when, so the wait is fixed.
  sleep 2.5
  shot=$build/screens/error-page-$tag.png
  if import -window root "$shot"; then
    echo "screenshot: $shot"
    white=$(convert "$shot" -crop "673x413+$px+$py" +repage -fill black +opaque '#FFFFFF' -fill white \
            -opaque '#FFFFFF' -format '%[fx:mean]' info: 2>/dev/null)
    awk -v s="${white:-0}" 'BEGIN { exit !(s >= 0.85 && s < 0.99) }' ||
      fail "LANG=$lang: the page area does not show the white error page (white share $white)"
  else
    fail "LANG=$lang: the screenshot could not be taken"
  fi

  # The home link, with no program for it: a message box and a stderr line.
  for try in 1 2 3; do
    xdotool mousemove $((lx + 100 + try)) $((ly + 130)); sleep 0.3; xdotool click 1
    for i in $(seq 1 30); do grep -qF "lumo-client: $none" "$work/client-$tag.log" && break 2; sleep 0.1; done
  done
  if grep -qF "lumo-client: $none" "$work/client-$tag.log"; then
    echo "stderr: $(grep -F "lumo-client: $none" "$work/client-$tag.log" | head -1)"
  else
    fail "LANG=$lang: no \"$none\" line after the home link"
  fi
  box=
  for i in $(seq 1 50); do box=$(message_box); [ -n "$box" ] && break; sleep 0.1; done
  if [ -n "$box" ]; then
    name=$(xprop -id "$box" WM_NAME 2>/dev/null | cut -d'"' -f2)
    echo "message box $box: \"$name\", $(xwininfo -id "$box" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')"
    [ "$name" = "Lumo Starfall" ] || fail "LANG=$lang: the message box is called \"$name\""
    # Its first paint comes after it is mapped; nothing tells when.
    sleep 1
    import -window root "$build/screens/message-box-$tag.png" && echo "screenshot: $build/screens/message-box-$tag.png"
    # The box's own window holds text and a button, not one flat colour, and
    # the screen shows it there: not hidden under the launcher's windows
    # (the page revealed after the box was shown once covered it).
    if import -window "$box" "$build/screens/message-box-window-$tag.png"; then
      echo "screenshot: $build/screens/message-box-window-$tag.png"
      colours=$(convert "$build/screens/message-box-window-$tag.png" -format '%k' info: 2>/dev/null)
      [ "${colours:-0}" -gt 20 ] || fail "LANG=$lang: the message box is blank ($colours colours)"
      geometry=$(xwininfo -id "$box" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                 /Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h "+" x "+" y}')
      convert "$build/screens/message-box-$tag.png" -crop "$geometry" +repage "$work/on-screen.png"
      differ=$(compare -metric AE -fuzz 5% "$work/on-screen.png" "$build/screens/message-box-window-$tag.png" \
               null: 2>&1)
      total=$(( ${geometry%%x*} * $(echo "$geometry" | cut -dx -f2 | cut -d+ -f1) ))
      echo "message box on the screen: $differ of $total pixels differ from its window"
      [[ $differ =~ ^[0-9]+$ ]] && [ $((differ * 20)) -le "$total" ] ||
        fail "LANG=$lang: the screen does not show the message box ($differ of $total pixels differ)"
    else
      fail "LANG=$lang: the message box could not be captured"
    fi
  else
    fail "LANG=$lang: no message box appeared"
  fi
  kill -0 "$client" 2>/dev/null || fail "LANG=$lang: the program ended by itself"

  # One language only in the program's own lines (not GLib's or the
  # engine's warnings, which name no "lumo-client:").
  own=$(grep '^lumo-client: ' "$work/client-$tag.log")
  if [ "$tag" = zh_CN ]; then
    words=$(echo "$own" | sed 's|http://[^ ：]*||g; s|^lumo-client: ||' | grep -o '[A-Za-z]\{3,\}' | sort -u | tr '\n' ' ')
    [ -z "$words" ] || fail "LANG=$lang: English in the program's lines: $words"
  else
    echo "$own" | grep -qP '[\x{4e00}-\x{9fff}]' && fail "LANG=$lang: Chinese in the program's lines"
  fi
  kill "$client" 2>/dev/null; wait "$client" 2>/dev/null; client=
  stop_xsession
done
[ $status -eq 0 ] && echo "languages: done" || echo "languages: failed"
exit $status
