# Sourced by the races: a peer's whole process tree, its CPU time and its end.

tree() {  # pid -> the pid and all its descendants
  local p=$1 c
  echo "$p"
  for c in $(pgrep -P "$p"); do tree "$c"; done
}

# Clock ticks of user and system time of the given pids, summed.
ticks() { local s=0 p v; for p in "$@"; do v=$(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null); s=$((s + ${v:-0})); done; echo $s; }

# Ends the whole tree of PID and returns only when it is gone (killed after
# 5 s), then waits a second more, so that the next peer does not pay for this
# one's exit.
end_tree() {
  local all i alive p
  all=$(tree "$1")
  kill $all 2>/dev/null; wait "$1" 2>/dev/null
  for i in $(seq 1 100); do
    alive=$(for p in $all; do kill -0 "$p" 2>/dev/null && echo "$p"; done)
    [ -z "$alive" ] && break
    sleep 0.05
  done
  kill -9 $all 2>/dev/null
  sleep 1
}
