# Sourced by scripts that need a display of their own: starts Xvfb with a
# compositor (xcompmgr) and stops both on exit. Xvfb picks a free display
# number itself (-displayfd) and says which; after `start_xsession`, DISPLAY
# points at it.

xsession_pids=()

# Whether the X selection NAME has an owner on $DISPLAY.
selection_owned() {
  /usr/bin/python3 -c 'import sys
from Xlib import display
d = display.Display()
sys.exit(0 if d.get_selection_owner(d.intern_atom(sys.argv[1])) else 1)' "$1" 2>/dev/null
}

start_xsession() {
  local dir i
  dir=$(mktemp -d /tmp/lumo-xsession.XXXXXX) || return 1
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -ac -noreset 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xsession_pids+=($!)
  # Xvfb writes the display number and a new line once it takes connections.
  for i in $(seq 1 400); do
    [ -s "$dir/display" ] && break
    kill -0 "${xsession_pids[-1]}" 2>/dev/null || break
    sleep 0.05
  done
  if ! grep -q . "$dir/display" 2>/dev/null; then
    echo "could not start Xvfb: $(cat "$dir/xvfb.log")" >&2
    rm -rf "$dir"
    return 1
  fi
  export DISPLAY=":$(head -1 "$dir/display")"
  rm -rf "$dir"
  xcompmgr >/dev/null 2>&1 &
  xsession_pids+=($!)
  # The compositor owns the selection _NET_WM_CM_S0 once it draws the screen.
  for i in $(seq 1 200); do
    selection_owned _NET_WM_CM_S0 && return 0
    sleep 0.05
  done
  echo "the compositor did not start on $DISPLAY" >&2
  return 1
}

# The same on a display number Xvfb picks itself (-displayfd), so that runs
# side by side never meet on one display.
start_xsession_fd() {
  local file i
  file=$(mktemp /tmp/lumo-display.XXXXXX)
  Xvfb -displayfd 1 -screen 0 "${XSESSION_SCREEN:-1920x1080}x24" -nolisten tcp -ac >"$file" 2>/dev/null &
  xsession_pids+=($!)
  for i in $(seq 1 100); do
    [ -s "$file" ] && break
    sleep 0.05
  done
  if [ ! -s "$file" ]; then
    rm -f "$file"
    echo "could not start Xvfb" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$file")"
  rm -f "$file"
  xcompmgr >/dev/null 2>&1 &
  xsession_pids+=($!)
  sleep 0.3
}

stop_xsession() {
  local p
  for p in "${xsession_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${xsession_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  xsession_pids=()
}

# A private home for the program under test: HOME and the XDG folders point
# into DIR, which gets an empty Desktop.
private_home() {
  export HOME=$1 XDG_DATA_HOME=$1/.local/share XDG_CACHE_HOME=$1/.cache XDG_CONFIG_HOME=$1/.config
  mkdir -p "$HOME/Desktop"
}

# The site's events (SITE_EVENTS, set by start_site): how often NAME was
# recorded, and waiting up to SECONDS until it was recorded COUNT times.
count_event() {
  local n
  n=$(grep -c " $1\$" "$SITE_EVENTS" 2>/dev/null)
  echo "${n:-0}"
}
wait_event() {  # name seconds [count]
  local i
  for i in $(seq 1 $(($2 * 10))); do
    [ "$(count_event "$1")" -ge "${3:-1}" ] && return 0
    sleep 0.1
  done
  return 1
}

# Fails, saying so, when something listens on 127.0.0.1:PORT.
port_free() {
  if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then
    echo "port $1 on 127.0.0.1 is taken by another program" >&2
    return 1
  fi
}

# Starts the demo site on port SITE_PORT_WANTED (default: a free one), with
# its files in DIR and any further arguments as options of the server
# (start_site DIR [OPTION...]); sets SITE_PORT, SITE_PID and SITE_EVENTS, and
# LUMO_DEMO_PORT, which moves the demo edition's sites to that port.
# Fails, saying why, when the site does not come up (the port is taken, among
# other causes): a caller must then not go on, or it would test whatever else
# answers there.
start_site() {
  local dir=${1:-/tmp} wanted=${SITE_PORT_WANTED:-0}
  rm -f "$dir/site.port"
  if [ "$wanted" != 0 ] && ! port_free "$wanted"; then
    echo "the demo site cannot start" >&2
    return 1
  fi
  python3 "$(dirname "${BASH_SOURCE[0]}")/../site/server.py" --port "$wanted" \
    --ready-file "$dir/site.port" --event-file "$dir/site.events" --log-file "$dir/site.log" "${@:2}" &
  SITE_PID=$!
  SITE_EVENTS=$dir/site.events
  local i
  for i in $(seq 1 100); do
    [ -s "$dir/site.port" ] && break
    kill -0 "$SITE_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$dir/site.port" ]; then
    echo "the demo site did not start on port $wanted (is the port taken?)" >&2
    stop_site
    return 1
  fi
  SITE_PORT=$(cat "$dir/site.port")
  LUMO_DEMO_PORT=$SITE_PORT
  export SITE_PORT SITE_PID SITE_EVENTS LUMO_DEMO_PORT
}

stop_site() {
  [ -n "${SITE_PID:-}" ] && kill "$SITE_PID" 2>/dev/null && wait "$SITE_PID" 2>/dev/null
  SITE_PID=
}
