#!/usr/bin/env bash
# The program on the desktop, on a display of its own against the demo site:
#  - --help and --version answer without a display and write nothing;
#  - the demo edition (build/lumo-client) and a second one
#    (build/tests/nova-client) run side by side, each with its own profile
#    folders and its own desktop shortcut naming the product, icon, window
#    class and TryExec, each window with the edition's WM_CLASS and an icon;
#  - after logging in, the game window is what the taskbar lists: mapped,
#    not transient for the hidden launcher, not skipping the taskbar, with the
#    icon, while the launcher is unmapped; its settings menu carries the class
#    and the icon too.
#   tools/desktop.sh [build-dir]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
work=$(mktemp -d /tmp/lumo-desktop.XXXXXX)
source "$here/tools/xsession.sh"

fail() { echo "desktop: $*" >&2; status=1; }
status=0
clients=()
cleanup() {
  local p
  for p in "${clients[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  stop_site
  stop_xsession
  rm -rf "$work"
}
trap cleanup EXIT

demo=$build/lumo-client
nova=$build/tests/nova-client
for program in "$demo" "$nova"; do
  [ -x "$program" ] || { echo "desktop: failed: $program is not built"; exit 1; }
done

# --help and --version: exit 0, the answer on stdout, no display needed and
# nothing written in an empty home.
mkdir -p "$work/empty-home"
for arg in --help --version; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/empty-home" XDG_DATA_HOME= XDG_CACHE_HOME= XDG_CONFIG_HOME= \
        timeout 10 "$demo" "$arg" 2>"$work/err"); rc=$?
  echo "lumo-client $arg: exit $rc, $(echo "$out" | head -1)"
  [ $rc -eq 0 ] || fail "$arg exits with $rc: $(cat "$work/err")"
  [ -s "$work/err" ] && fail "$arg wrote on stderr: $(cat "$work/err")"
  case $arg in
    --help) [[ $out == "Usage: lumo-client "* ]] || fail "--help does not start with the usage line: $out" ;;
    --version) [[ $out =~ ^Lumo\ Starfall\ \(lumo-client\)\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version says: $out" ;;
  esac
done
[ -z "$(ls -A "$work/empty-home")" ] || fail "--help or --version wrote into the home folder: $(find "$work/empty-home")"
# The player's language: the catalogue's Chinese on a Chinese desktop, English
# on an English one, each with no word of the other.
for case in "zh_CN.UTF-8:用法：lumo-client :Usage" "en_US.UTF-8:Usage: lumo-client :用法"; do
  IFS=: read -r lang start other <<<"$case"
  out=$(env -u DISPLAY LANG="$lang" LANGUAGE= LC_ALL= LC_MESSAGES= HOME="$work/empty-home" timeout 10 "$demo" --help)
  echo "LANG=$lang lumo-client --help: $(echo "$out" | head -1)"
  [[ $out == "$start"* ]] || fail "LANG=$lang: --help does not start with \"$start\": $(echo "$out" | head -1)"
  [[ $out == *"$other"* ]] && fail "LANG=$lang: --help holds \"$other\""
done

private_home "$work/home"
start_xsession || { echo "desktop: failed: could not start a display"; exit 1; }
SITE_PORT_WANTED=8610 start_site "$work" || { echo "desktop: failed: the demo site could not start on port 8610"; exit 1; }

# The visible windows of a window class.
windows_of() { xdotool search --onlyvisible --class "^$1\$" 2>/dev/null; }
# Checks one window: its WM_CLASS is the class twice, and it has an icon.
check_window() {  # id class what
  local wm_class icon
  wm_class=$(xprop -id "$1" WM_CLASS 2>/dev/null)
  [ "$wm_class" = "WM_CLASS(STRING) = \"$2\", \"$2\"" ] || fail "$3: $wm_class, not the class $2"
  icon=$(xprop -id "$1" _NET_WM_ICON 2>/dev/null | head -1)
  [[ $icon == *"Icon ("* ]] || fail "$3 has no icon (_NET_WM_ICON: $icon)"
}
# Checks the shortcut written on the desktop: file, name, icon, class, target.
check_shortcut() {  # file product class target
  local entry=$HOME/Desktop/$1
  if [ ! -f "$entry" ]; then
    fail "no shortcut $entry"
    return
  fi
  local key want
  for key in "Name=$2" "Icon=$3" "StartupWMClass=$3" "TryExec=$4" "Exec=\"$4\""; do
    grep -qxF "$key" "$entry" || fail "$1 lacks $key: $(tr '\n' '|' <"$entry")"
  done
}

LUMO_DEBUG=1 "$demo" >"$work/demo.log" 2>&1 &
clients+=($!)
wait_event login-loaded 20 || fail "the demo edition's login page never loaded"
LUMO_DEBUG=1 "$nova" >"$work/nova.log" 2>&1 &
clients+=($!)
wait_event login-loaded 20 2 || fail "the second edition's login page never loaded"
sleep 1

demo_windows=$(windows_of net.lumostarfall.Client | wc -l)
nova_windows=$(windows_of net.novastarfall.Client | wc -l)
echo "visible windows: demo $demo_windows, nova $nova_windows"
[ "$demo_windows" -ge 1 ] || fail "no visible window of class net.lumostarfall.Client"
[ "$nova_windows" -ge 1 ] || fail "no visible window of class net.novastarfall.Client"
demo_launcher=$(xdotool search --onlyvisible --name '^Lumo Starfall$' | head -1)
nova_launcher=$(xdotool search --onlyvisible --name '^Nova Starfall$' | head -1)
[ -n "$demo_launcher" ] && check_window "$demo_launcher" net.lumostarfall.Client "the demo launcher"
[ -n "$nova_launcher" ] && check_window "$nova_launcher" net.novastarfall.Client "the second launcher"
[ -n "$demo_launcher" ] && [ -n "$nova_launcher" ] || fail "a launcher is missing (demo: '$demo_launcher', nova: '$nova_launcher')"
for w in $(windows_of net.lumostarfall.Client) $(windows_of net.novastarfall.Client); do
  check_window "$w" "$(xprop -id "$w" WM_CLASS | sed 's/.*= "\([^"]*\)".*/\1/')" "window $w"
done
grep -q "^lumo-client: navigate http://127.0.0.1:8610/client/" "$work/demo.log" ||
  fail "the demo edition's trace does not show its login page: $(head -3 "$work/demo.log")"
grep -q "^nova-client: navigate http://localhost:8610/client/" "$work/nova.log" ||
  fail "the second edition's trace does not show its login page: $(head -3 "$work/nova.log")"

echo "desktop entries: $(cd "$HOME/Desktop" && ls | tr '\n' ' ')"
echo "profile folders: $(cd "$XDG_DATA_HOME" && ls -d *-client | tr '\n' ' ')(data), $(cd "$XDG_CACHE_HOME" && ls -d *-client | tr '\n' ' ')(cache)"
check_shortcut lumo-client.desktop "Lumo Starfall" net.lumostarfall.Client "$(readlink -f "$demo")"
check_shortcut nova-client.desktop "Nova Starfall" net.novastarfall.Client "$(readlink -f "$nova")"
for base in "$XDG_DATA_HOME" "$XDG_CACHE_HOME"; do
  for name in lumo-client nova-client; do
    [ -d "$base/$name" ] || fail "no profile folder $base/$name"
  done
done
for name in lumo-client nova-client; do
  [ -f "$XDG_DATA_HOME/$name/cookies.sqlite" ] || fail "$name keeps no cookie file in its own profile folder"
done

# The second edition ends; the demo one logs in and hands off.
kill "${clients[1]}"; wait "${clients[1]}" 2>/dev/null
log_in player1
wait_event game-loaded 20 || fail "the game page never loaded"
sleep 1.5
grep -q "^lumo-client: page http://127.0.0.1:8610/game/.*stopped by the program" "$work/demo.log" ||
  fail "the trace does not show the hand-off decision"

launcher_state=$(xwininfo -id "$demo_launcher" 2>/dev/null | awk '/Map State/{print $3}')
echo "after the hand-off the launcher is $launcher_state"
[ "$launcher_state" = IsUnMapped ] || fail "the launcher is still $launcher_state after the hand-off"
game=$(windows_of net.lumostarfall.Client)
echo "visible windows of the demo edition after the hand-off: $(echo $game)"
[ "$(echo "$game" | wc -w)" -eq 1 ] || fail "not exactly one visible window after the hand-off: $game"
for w in $game; do
  check_window "$w" net.lumostarfall.Client "the game window"
  state=$(xprop -id "$w" _NET_WM_STATE 2>/dev/null)
  transient=$(xprop -id "$w" WM_TRANSIENT_FOR 2>/dev/null)
  echo "game window: $state; $transient"
  [[ $state == *SKIP_TASKBAR* ]] && fail "the game window skips the taskbar: $state"
  [[ $transient == *"window id"* ]] && fail "the game window is transient for another window: $transient"
done
# The settings menu is a window of the program too: class and icon.
gx=$(( 1920 / 2 - 1271 / 2 )); gy=$(( 1080 / 2 - 694 / 2 ))
xdotool mousemove $((gx + 1125)) $((gy + 12)) sleep 0.3 mousemove $((gx + 1126)) $((gy + 13)) sleep 0.3 click 1
sleep 0.8
menu=$(windows_of net.lumostarfall.Client | grep -vxF "$game")
echo "windows added by opening the settings menu: $(echo $menu)"
[ "$(echo "$menu" | wc -w)" -eq 1 ] || fail "opening the settings menu did not show one more window: $menu"
for w in $menu; do check_window "$w" net.lumostarfall.Client "the settings menu"; done
xdotool key Escape
exit $status
