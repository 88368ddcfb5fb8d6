#!/usr/bin/env bash
# The idle race: what the launcher costs while the login page shows and the
# player does nothing. Each peer is a client executable; every round runs each
# peer once, in alternating order, on a display and demo site of its own, with
# a fresh profile: start, wait until the login page has loaded and is shown,
# settle for SETTLE seconds, then measure IDLE seconds of CPU time (from the
# scheduler's nanosecond counters) of the whole process tree and of each
# process in it.
#   bench/idle_race.sh [rounds] name=client-executable...
#   (IDLE=20 SETTLE=3 by default)
# e.g. bench/idle_race.sh 4 before=/tmp/old/lumo-client after=build/lumo-client \
#        floor=build/lumo-client-still
# lumo-client-still (built with the benchmarks) is the program with its loading
# animation stopped: the floor the animation's cost is measured against.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-4}
shift
idle=${IDLE:-20}
settle=${SETTLE:-3}
[ $# -ge 1 ] || { echo "usage: $0 [rounds] name=client..." >&2; exit 2; }
for peer in "$@"; do
  [ -x "${peer#*=}" ] || { echo "no executable ${peer#*=}" >&2; exit 2; }
done
for tool in Xvfb:xvfb xcompmgr:xcompmgr xdpyinfo:x11-utils; do
  command -v "${tool%%:*}" >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y "${tool#*:}" >/dev/null
done
work=$(mktemp -d /tmp/lumo-idle.XXXXXX)
source "$here/tools/xsession.sh"
source "$here/bench/proc_tree.sh"
trap 'stop_site; stop_xsession; rm -rf "$work"' EXIT
start_xsession_fd || exit 1
start_site "$work" || exit 1

# Nanoseconds on a CPU of one process, all its threads (its own schedstat
# counts the main thread only).
proc_ns() {
  local s=0 t v
  for t in /proc/"$1"/task/*/schedstat; do
    v=$(awk '{print $1}' "$t" 2>/dev/null)
    s=$((s + ${v:-0}))
  done
  echo $s
}

one() {  # name executable round
  local name=$1 exe=$2 round=$3
  local home=$work/home-$name-$round
  mkdir -p "$home/Desktop"
  : >"$SITE_EVENTS"
  HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config \
    LUMO_DEMO_PORT=$SITE_PORT "$exe" >/dev/null 2>&1 &
  local pid=$!
  if ! wait_event login-loaded 20; then
    echo "$name $round failed: the login page did not load" >&2
    end_tree "$pid"
    return
  fi
  # The page is revealed a second after its load; then the tree settles.
  sleep "$settle"
  local pids p
  pids=$(tree "$pid")
  declare -A before after
  for p in $pids; do before[$p]=$(proc_ns "$p"); done
  sleep "$idle"
  for p in $pids; do after[$p]=$(proc_ns "$p"); done
  # Processes of one name (two web processes) are counted together.
  local total=0 line="" comm d
  declare -A byName
  for p in $pids; do
    d=$(( ${after[$p]:-0} - ${before[$p]:-0} ))
    [ "$d" -lt 0 ] && d=0
    total=$((total + d))
    comm=$(tr -c 'A-Za-z0-9_.\n-' '_' <"/proc/$p/comm" 2>/dev/null | tr -d '\n' | head -c 24)
    [ "$p" = "$pid" ] && comm=main
    byName[${comm:-gone}]=$(( ${byName[${comm:-gone}]:-0} + d ))
  done
  for comm in $(printf '%s\n' "${!byName[@]}" | sort); do
    line+=" $comm=$(awk -v d="${byName[$comm]}" -v s="$idle" 'BEGIN { printf "%.3f", 100 * d / 1e9 / s }')"
  done
  printf '%s %s tree=%s%s\n' "$name" "$round" "$(awk -v d="$total" -v s="$idle" 'BEGIN { printf "%.3f", 100 * d / 1e9 / s }')" "$line"
  end_tree "$pid"
}

peers=("$@")
for r in $(seq 1 "$rounds"); do
  order=("${peers[@]}")
  if [ $((r % 2)) -eq 0 ]; then
    order=()
    for ((i = ${#peers[@]} - 1; i >= 0; i--)); do order+=("${peers[$i]}"); done
  fi
  for peer in "${order[@]}"; do one "${peer%%=*}" "${peer#*=}" "$r"; done
done | tee "$work/results"

echo
echo "load average while racing: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "medians over the rounds, % of one core (tree, then each process by name):"
awk '{ k = $1; n[k]++; for (i = 3; i <= NF; i++) { split($i, kv, "="); name = kv[1];
        if (!((k, name) in seen)) { seen[k, name] = 1; names[k] = names[k] " " name }
        c = ++cnt[k, name]; v[k, name, c] = kv[2] } }
     function med(k, name,   m, a, j, t, i) { m = cnt[k, name]; for (j = 1; j <= m; j++) a[j] = v[k, name, j];
        for (j = 2; j <= m; j++) { t = a[j]; for (i = j - 1; i >= 1 && a[i] > t; i--) a[i + 1] = a[i]; a[i + 1] = t }
        return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2 }
     END { for (k in n) { line = sprintf("  %-8s runs=%d", k, n[k]); split(substr(names[k], 2), ns, " ");
             for (j = 1; ns[j] != ""; j++) line = line sprintf(" %s=%.3f", ns[j], med(k, ns[j])); print line } }' \
  "$work/results"
