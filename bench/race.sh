#!/usr/bin/env bash
# The speed race. Three peers load the demo site's login page into a window of
# the launcher's size, side by side in one run on Xvfb with a compositor, each
# with a fresh profile, in alternating order:
#   bare      a bare WebKitGTK 4.1 window (build/bare-webkit), the floor;
#   chromium  Debian's Chromium in --app mode, what a player would use instead;
#   lumo      build/lumo-client.
# Per run and peer: time from process start to the login page's load event (the
# page reports it to the site), peak PSS of the whole process tree while the
# page shows, and CPU of the tree over IDLE seconds of idling. For lumo the run
# then logs in through the page and measures again while the game window shows
# (both views alive): peak PSS of the tree, CPU of the tree and of the main
# process alone.
#   bench/race.sh [build-dir] [runs]      (IDLE=10 by default)
# PEERS="bare lumo" races only those; with BEFORE=<client executable> a peer
# "before" (an earlier build of the client) runs beside lumo, for an A/B of a
# change. The site and the display are free ones of this run.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-5}
idle=${IDLE:-10}
for tool in chromium:chromium xdotool:xdotool Xvfb:xvfb xcompmgr:xcompmgr; do
  command -v "${tool%%:*}" >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y "${tool#*:}" >/dev/null
done
[ -x "$build/bare-webkit" ] && [ -x "$build/lumo-client" ] || { echo "build $build first" >&2; exit 2; }
work=$(mktemp -d /tmp/lumo-race.XXXXXX)
source "$here/tools/xsession.sh"
trap 'stop_site; stop_xsession; rm -rf "$work"' EXIT
start_xsession_fd || exit 1
start_site "$work" || exit 1
url="http://127.0.0.1:$SITE_PORT/client/"
hz=$(getconf CLK_TCK)

source "$here/bench/proc_tree.sh"
pss_kb() { local s=0 p v; for p in $(tree "$1"); do v=$(awk '/^Pss:/{print $2}' "/proc/$p/smaps_rollup" 2>/dev/null); s=$((s + ${v:-0})); done; echo $s; }
peak_pss() {  # pid -> highest PSS of the tree over 3 s, in kB
  local peak=0 p i
  for i in $(seq 1 15); do p=$(pss_kb "$1"); [ "$p" -gt "$peak" ] && peak=$p; sleep 0.2; done
  echo $peak
}
idle_cpu() {  # pid -> "tree% main%" over $idle seconds
  local pids t0 m0 t1 m1
  pids=$(tree "$1")
  t0=$(ticks $pids); m0=$(ticks "$1")
  sleep "$idle"
  pids=$(tree "$1")
  t1=$(ticks $pids); m1=$(ticks "$1")
  awk -v t=$((t1 - t0)) -v m=$((m1 - m0)) -v hz="$hz" -v s="$idle" 'BEGIN { printf "%.2f %.2f", 100 * t / hz / s, 100 * m / hz / s }'
}

one() {  # name command...
  local name=$1; shift
  local home=$work/home-$name-$RANDOM
  mkdir -p "$home/Desktop"
  : >"$work/site.events"
  local t0 pid loaded pss cpu gpss=- gcpu="- -"
  t0=$(date +%s.%N)
  HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config \
    "$@" >/dev/null 2>&1 &
  pid=$!
  wait_event login-loaded 20
  loaded=$(awk '/ login-loaded$/{print $1; exit}' "$work/site.events")
  pss=$(peak_pss "$pid")
  cpu=$(idle_cpu "$pid")
  if [ "$name" = lumo ]; then
    # The launcher is centred and revealed; its page lies at (53, 164), and
    # the user name field at about (480, 118) of the page.
    local lx=$(( (1920 - 867) / 2 )) ly=$(( (1080 - 606) / 2 ))
    xdotool mousemove $((lx + 53 + 480)) $((ly + 164 + 118)) click 1
    sleep 0.3
    xdotool type --delay 20 "player1"; xdotool key Tab; xdotool type --delay 20 "secret"; xdotool key Return
    if wait_event game-loaded 20; then
      sleep 2
      gpss=$(peak_pss "$pid")
      gcpu=$(idle_cpu "$pid")
    fi
  fi
  # The whole tree goes, and the next peer starts only when it is gone.
  end_tree "$pid"
  awk -v n="$name" -v t0="$t0" -v t1="${loaded:-0}" -v pss="$pss" -v cpu="$cpu" -v gpss="$gpss" -v gcpu="$gcpu" \
    'BEGIN { split(cpu, c, " "); split(gcpu, g, " ");
             printf "%s %.3f %.1f %s %s %s %s %s\n", n, (t1 > 0 ? t1 - t0 : -1), pss / 1024, c[1], c[2],
                    (gpss == "-" ? "-" : sprintf("%.1f", gpss / 1024)), g[1], g[2] }'
}

chromium_flags=(--no-sandbox --disable-gpu --disable-background-networking --no-first-run --no-default-browser-check
                --disable-component-update --disable-sync --password-store=basic --window-size=867,606)

echo "peer start_to_loaded_s login_pss_mb login_cpu_tree% login_cpu_main% game_pss_mb game_cpu_tree% game_cpu_main%" \
  >"$work/results"
for r in $(seq 1 "$runs"); do
  # Alternate the order so that no peer always runs first or last.
  read -ra peers <<<"${PEERS:-bare chromium lumo}"
  [ -n "${BEFORE:-}" ] && peers+=(before)
  if [ $((r % 2)) -eq 0 ]; then
    local_order=()
    for ((i = ${#peers[@]} - 1; i >= 0; i--)); do local_order+=("${peers[$i]}"); done
    peers=("${local_order[@]}")
  fi
  for p in "${peers[@]}"; do
    case $p in
      bare) one bare "$build/bare-webkit" "$url" ;;
      chromium) one chromium chromium "${chromium_flags[@]}" --user-data-dir="$work/chromium-$r" --app="$url" ;;
      lumo) LUMO_DEMO_PORT=$SITE_PORT one lumo "$build/lumo-client" ;;
      before) LUMO_DEMO_PORT=$SITE_PORT one before "$BEFORE" ;;
    esac >>"$work/results"
  done
done
column -t "$work/results"
echo
awk 'function med(k, i,   n, a, j, t) { n = cnt[k]; for (j = 1; j <= n; j++) a[j] = v[k, i, j];
                                       for (j = 2; j <= n; j++) { t = a[j]; for (m = j - 1; m >= 1 && a[m] > t; m--) a[m + 1] = a[m]; a[m + 1] = t }
                                       return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
     NR > 1 { k = $1; cnt[k]++; for (i = 2; i <= NF; i++) v[k, i, cnt[k]] = $i }
     END {
       printf "medians over %d runs\n", cnt["lumo"];
       for (k in cnt) printf "  %-8s %.3f s to loaded, %.1f MB PSS, %.2f%% CPU tree idle (main %.2f%%)\n", k, med(k, 2), med(k, 3), med(k, 4), med(k, 5);
       if (cnt["lumo"]) printf "  lumo game window: %.1f MB PSS, %.2f%% CPU tree, %.2f%% main\n", med("lumo", 6), med("lumo", 7), med("lumo", 8);
       if (cnt["bare"] && cnt["lumo"]) printf "ratios: time lumo/bare %.2fx (goal <= 1.05x), login PSS lumo/bare %.2fx (goal <= 1.1x)\n", med("lumo", 2) / med("bare", 2), med("lumo", 3) / med("bare", 3);
       if (cnt["chromium"] && cnt["lumo"]) printf "ratios: time lumo/chromium %.2fx (goal <= 0.7x), game-window PSS lumo / chromium login PSS %.2fx (goal < 1x)\n", med("lumo", 2) / med("chromium", 2), med("lumo", 6) / med("chromium", 3);
     }' "$work/results"
