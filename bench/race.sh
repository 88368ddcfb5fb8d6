#!/usr/bin/env bash
# The speed race: the program against a bare WebKitGTK window (the floor), each
# loading the demo site's login page, side by side in one run on Xvfb with a
# compositor. Per run: time from process start to the page's load event (the
# page reports it to the site), peak PSS of the whole process tree while the
# page shows, and CPU of the tree over 5 s of idling with the page shown.
#   bench/race.sh [build-dir] [runs]   (Chromium is not in this race yet.)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-5}
work=$(mktemp -d /tmp/lumo-race.XXXXXX)
source "$here/tools/xsession.sh"
trap 'stop_site; stop_xsession; rm -rf "$work"' EXIT
start_xsession || exit 1
SITE_PORT_WANTED=8610 start_site "$work"
url="http://127.0.0.1:8610/client/"

tree() {  # pid -> the pid and all its descendants
  local p=$1 c
  echo "$p"
  for c in $(pgrep -P "$p"); do tree "$c"; done
}
pss_kb() { local s=0 p v; for p in $(tree "$1"); do v=$(awk '/^Pss:/{print $2}' "/proc/$p/smaps_rollup" 2>/dev/null); s=$((s + ${v:-0})); done; echo $s; }
cpu_ticks() { local s=0 p v; for p in $(tree "$1"); do v=$(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null); s=$((s + ${v:-0})); done; echo $s; }

one() {  # name command...
  local name=$1; shift
  local home=$work/home-$name-$RANDOM
  mkdir -p "$home/Desktop"
  : >"$work/site.events"
  local t0 pid i loaded peak=0 p c0 c1
  t0=$(date +%s.%N)
  HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config \
    "$@" >/dev/null 2>&1 &
  pid=$!
  for i in $(seq 1 300); do grep -q " login-loaded$" "$work/site.events" && break; sleep 0.05; done
  loaded=$(awk '/ login-loaded$/{print $1; exit}' "$work/site.events")
  for i in $(seq 1 15); do p=$(pss_kb "$pid"); [ "$p" -gt "$peak" ] && peak=$p; sleep 0.2; done
  c0=$(cpu_ticks "$pid"); sleep 5; c1=$(cpu_ticks "$pid")
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  pkill -P "$pid" 2>/dev/null
  awk -v n="$name" -v t0="$t0" -v t1="${loaded:-0}" -v pss="$peak" -v c=$((c1 - c0)) -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%s %.3f %.1f %.2f\n", n, (t1 > 0 ? t1 - t0 : -1), pss / 1024, 100 * c / hz / 5 }'
}

echo "name start_to_loaded_s peak_pss_mb idle_cpu_percent" >"$work/results"
for r in $(seq 1 "$runs"); do
  one bare "$build/bare-webkit" "$url" >>"$work/results"
  one lumo "$build/lumo-client" >>"$work/results"
done
cat "$work/results"
awk 'NR > 1 { n[$1]++; t[$1] += $2; m[$1] += $3; c[$1] += $4 }
     END { for (k in n) printf "mean %s: %.3f s to loaded, %.1f MB PSS, %.2f%% CPU idle\n", k, t[k]/n[k], m[k]/n[k], c[k]/n[k];
           if (n["bare"] && n["lumo"]) printf "ratios lumo/bare: time %.2fx, PSS %.2fx\n", (t["lumo"]/n["lumo"])/(t["bare"]/n["bare"]), (m["lumo"]/n["lumo"])/(m["bare"]/n["bare"]) }' \
  "$work/results"
