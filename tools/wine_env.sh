# Sourced by scripts that run Windows programs of build-win/ under Wine.
#
#   wine_env_start BUILD-WIN   makes (once) a 64-bit prefix in BUILD-WIN/wine/prefix
#                              with a scratch home (BUILD-WIN/wine/home: the
#                              prefix's Desktop and Documents lead there, never to
#                              the user's own), the font registry entries, and
#                              starts a wineserver for it with its output
#                              redirected, so that Wine's service processes hold
#                              no pipe of the caller
#   wine_env_stop              ends the prefix's processes and its server, by
#                              the server's process id
#
# The environment it exports (WINEPREFIX, HOME, WINEDLLOVERRIDES, WINEDEBUG)
# is what tools/wine_run.sh needs too. Nothing here touches ~/.wine.

wine_server_pid=

# The prefix's settings. "Arial" is no font of a fresh prefix: it stands for
# Liberation Sans, which has the same metrics. Chinese text falls back to
# WenQuanYi Micro Hei from the faces the program and the dialogs draw with.
# There is no window manager on the test display, so Wine draws the windows'
# frames and captions itself, as Windows does, instead of leaving them to one.
wine_env_registry() {  # file
  python3 - "$1" <<'PY'
import sys
link = "wqy-microhei.ttc,WenQuanYi Micro Hei"
def multi_sz(text):
    data = (text + "\0\0").encode("utf-16-le")
    return "hex(7):" + ",".join(f"{b:02x}" for b in data)
lines = ["Windows Registry Editor Version 5.00", "",
         r"[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]",
         '"Arial"="Liberation Sans"', "",
         r"[HKEY_CURRENT_USER\Software\Wine\X11 Driver]",
         '"Decorated"="N"', "",
         r"[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]"]
for face in ["Liberation Sans", "Arial", "Tahoma", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif"]:
    lines.append(f'"{face}"={multi_sz(link)}')
open(sys.argv[1], "w", encoding="utf-16").write("\r\n".join(lines) + "\r\n")
PY
}

wine_env_server() {
  wineserver -f -p >/dev/null 2>&1 </dev/null &
  wine_server_pid=$!
  sleep 0.2
  kill -0 "$wine_server_pid" 2>/dev/null || { echo "wine_env: the wineserver did not start" >&2; return 1; }
}

wine_env_start() {  # build-win
  local root
  root=$(cd "$1" && pwd)/wine
  export WINEPREFIX=$root/prefix WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mshtml=d"
  export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share
  export XDG_CACHE_HOME=$root/home/.cache
  mkdir -p "$HOME/Desktop"
  # A persistent server, started first and in the foreground of its own
  # process, so that its id is known and later Wine calls find it warm (a
  # server that ends with its last client makes every test start Wine's
  # services anew, about 10 s each). It needs the prefix's folder to exist.
  mkdir -p "$WINEPREFIX"
  wine_env_server || return 1
  if [ ! -f "$WINEPREFIX/.lumo-ready" ]; then
    wineboot -i >/dev/null 2>&1 </dev/null || { echo "wine_env: wineboot failed" >&2; return 1; }
    touch "$WINEPREFIX/.lumo-ready"
    # A server that saw the prefix made keeps programs slow (pages' requests
    # took 10 s longer in every test of the first run): start a new one.
    wine_env_stop
    wine_env_server || return 1
  fi
  # The settings go in whenever they differ from those the prefix has. The
  # call also starts Wine's services, with their output going nowhere.
  wine_env_registry "$root/settings.reg"
  if ! cmp -s "$root/settings.reg" "$root/settings.applied"; then
    wine regedit /S "$root/settings.reg" >/dev/null 2>&1 </dev/null || { echo "wine_env: regedit failed" >&2; return 1; }
    cp "$root/settings.reg" "$root/settings.applied"
  else
    wine cmd /c exit >/dev/null 2>&1 </dev/null
  fi
  export LUMO_WINE_ROOT=$root
}

wine_env_stop() {
  [ -n "$wine_server_pid" ] || return 0
  # The server ends every process of this prefix, then itself.
  wineserver -k >/dev/null 2>&1 </dev/null
  kill "$wine_server_pid" 2>/dev/null
  wait "$wine_server_pid" 2>/dev/null
  wine_server_pid=
}
