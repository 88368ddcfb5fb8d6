#!/usr/bin/env bash
# The game-speed race. Peers run the demo site's sprite pages (site/www/bench:
# N sprites moving over a canvas the size of the view, drawn with canvas 2D or
# WebGL 2) in a view of the game window's size (1265x665), on Xvfb with a
# compositor, each with a fresh profile:
#   lumo           build/lumo-client, logged in through a test login page that
#                  hands off at once to the sprite page (the game window), with
#                  the acceleration it chooses by itself;
#   bare-default   a bare WebKitGTK window with the engine's own settings;
#   bare-never     the same, hardware acceleration policy NEVER;
#   bare-nocanvas  the same, policy ALWAYS with 2D canvas acceleration off;
#   chromium       Chromium --app, its defaults;
#   chromium-gpu   Chromium --app --ignore-gpu-blocklist;
# and, only when named in PEERS:
#   bare-nodrawing policy ALWAYS, 2D canvas acceleration off and layers
#                  painted without GL (the AcceleratedDrawing feature off);
#   lumo-never     build/lumo-client with LUMO_GL=0 (policy NEVER);
#   lumo-gl        build/lumo-client with LUMO_GL=1 (the engine's defaults).
# Per run, page and peer: frames per second over SECS seconds after WARM
# seconds of warm-up (counted by the page), CPU time of the peer's whole
# process tree per frame over the same time, CPU of the X server per frame,
# and the median time from a key press sent through XTEST (build/key-stamp) to
# the page's keydown handler, both stamped with the wall clock.
#
# The runs interleave: each run goes through every page and peer, the order
# reversed every other run. Each run has an X server of its own and serves
# the demo site on a free port, which the program is pointed at
# (LUMO_DEMO_PORT). At the end: one table of medians over the runs, with ratios.
#   bench/game_race.sh [build-dir] [runs]
# Environment: PAGES ("canvas:2000 webgl:2000"), PEERS (all of the above),
# WARM (3), SECS (10), KEYS (20),
# KEEP (a folder to keep the raw results in), SHOTS (a folder for a
# screenshot of each peer's page, taken after its frames are counted), PERF
# (a folder for a cpu-clock profile of each peer's tree while the keys are sent).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = --run ]; then
  # One run: --run RUN BUILD RESULTS
  run=$2 build=$3 results=$4
  pages=(${PAGES:-canvas:2000 webgl:2000})
  peers=(${PEERS:-lumo bare-default bare-never bare-nocanvas chromium chromium-gpu})
  warm=${WARM:-3} secs=${SECS:-10} keys=${KEYS:-20}
  work=$(mktemp -d /tmp/lumo-game-race.XXXXXX)
  source "$here/tools/xsession.sh"
  trap 'stop_site; stop_xsession; rm -rf "$work"' EXIT
  start_xsession || exit 1
  xpid=${xsession_pids[0]}
  hz=$(getconf CLK_TCK)

  source "$here/bench/proc_tree.sh"
  now_ms() { date +%s%3N; }
  # Waits up to SECONDS for an event whose name matches the regular
  # expression RE; prints the first such name.
  wait_match() {  # re seconds
    local i name
    for i in $(seq 1 $(($2 * 20))); do
      name=$(awk -v re="$1" '$3 ~ re { print $3; exit }' "$SITE_EVENTS" 2>/dev/null)
      [ -n "$name" ] && { echo "$name"; return 0; }
      sleep 0.05
    done
    return 1
  }

  one() {  # peer page n url command...
    local peer=$1 page=$2 n=$3; shift 3
    local home=$work/home-$peer-$RANDOM
    mkdir -p "$home/Desktop"
    : >"$SITE_EVENTS"
    local pid fps=- cpu=- xcpu=- lat=- nkeys=0 view=-
    HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config \
      LUMO_DEBUG=1 "$@" >/dev/null 2>"$work/stderr" &
    pid=$!
    local first
    first=$(wait_match '^bench-(start|nogl)$' 60)
    view=$(awk 'index($3, "bench-view-") == 1 { split($3, a, "-"); print a[3]; exit }' "$SITE_EVENTS")
    if [ "$first" = bench-start ]; then
      local pids t0 x0 w0 t1 x1 w1 frames
      pids=$(tree "$pid")
      t0=$(ticks $pids); x0=$(ticks "$xpid"); w0=$(now_ms)
      frames=$(wait_match '^bench-frames-' $((secs + 30)))
      pids=$(tree "$pid")
      t1=$(ticks $pids); x1=$(ticks "$xpid"); w1=$(now_ms)
      if [ -n "$frames" ]; then
        # bench-frames-COUNT-MS: the page's frames over its own MS. The CPU
        # time, taken over the script's own window around it, is scaled to
        # the page's window before it is divided by the frames.
        read -r fps cpu xcpu < <(awk -v f="$frames" -v t=$((t1 - t0)) -v x=$((x1 - x0)) -v w=$((w1 - w0)) -v hz="$hz" \
          'BEGIN { split(f, a, "-"); c = a[3]; ms = a[4]; s = ms / w / c * 1000 / hz;
                   printf "%.1f %.1f %.1f", 1000 * c / ms, t * s, x * s }')
      fi
      [ -n "${SHOTS:-}" ] && mkdir -p "$SHOTS" && import -window root "$SHOTS/$run-$page-$n-$peer.png"
      # Keys: the view gets the pointer and a click (for the keyboard focus),
      # then the sender presses KEYS letters.
      xdotool mousemove 960 540 click 1
      sleep 0.5
      local perfpid=
      if [ -n "${PERF:-}" ]; then
        mkdir -p "$PERF"
        perf record -q -e cpu-clock -F 999 -g -p "$(tree "$pid" | paste -sd,)" \
          -o "$PERF/$run-$page-$n-$peer.data" >/dev/null 2>&1 &
        perfpid=$!
        sleep 0.3
      fi
      "$build/key-stamp" "$keys" >"$work/sent"
      [ -n "$perfpid" ] && kill -INT "$perfpid" && wait "$perfpid"
      sleep 1
      awk '{ print $3 }' "$SITE_EVENTS" | awk -F- '$1 == "bench" && $2 == "key" { print $3, $4 }' >"$work/seen"
      read -r lat nkeys < <(awk 'NR == FNR { sent[$1] = $2; next }
                                 ($1 in sent) && !($1 in got) { got[$1] = 1; d[++n] = $2 - sent[$1] }
                                 END { for (i = 2; i <= n; i++) { t = d[i]; for (j = i - 1; j >= 1 && d[j] > t; j--) d[j + 1] = d[j]; d[j + 1] = t }
                                       if (n == 0) print "- 0"; else printf "%.1f %d\n", (n % 2 ? d[(n + 1) / 2] : (d[n / 2] + d[n / 2 + 1]) / 2), n }' \
                               "$work/sent" "$work/seen")
    elif [ "$first" = bench-nogl ]; then
      fps=refused
    fi
    if [[ $peer == lumo* ]]; then
      local choice
      choice=$(grep -m1 "web acceleration: " "$work/stderr" | sed 's/.*web acceleration: //')
      cp "$work/stderr" "$(dirname "$results")/$peer-stderr-$run-$page"
      echo "$peer chose: ${choice:-nothing said (no LUMO_DEBUG line)}" >>"$results.notes"
    fi
    # The whole tree goes, and the next peer starts only when it is gone.
    end_tree "$pid"
    echo "$run $page $n $peer $fps $cpu $xcpu $lat $nkeys $view" >>"$results"
  }

  # Chromium's window holds its own title bar, 56 pixels high: the page gets
  # 1265x665 as in the other peers (the table shows each page's view).
  chromium_flags=(--no-sandbox --disable-background-networking --no-first-run --no-default-browser-check
                  --disable-component-update --disable-sync --password-store=basic
                  --window-position=0,0 --window-size=1265,721)
  [ $((run % 2)) -eq 0 ] && { pages=($(printf '%s\n' "${pages[@]}" | tac)); peers=($(printf '%s\n' "${peers[@]}" | tac)); }
  for entry in "${pages[@]}"; do
    page=${entry%%:*} n=${entry#*:}
    query="page=$page&n=$n&warm=$warm&secs=$secs"
    # The program's login page is /client/ on the site's port: the site
    # answers it with the test login page, which hands off at once.
    python3 "$here/site/server.py" --port 0 --ready-file "$work/site.port" --event-file "$work/site.events" \
      --log-file "$work/site.log" --login-page "/bench?$query" &
    SITE_PID=$! SITE_EVENTS=$work/site.events
    for i in $(seq 1 100); do [ -s "$work/site.port" ] && break; sleep 0.05; done
    [ -s "$work/site.port" ] || { echo "the demo site did not start" >&2; exit 1; }
    export LUMO_DEMO_PORT=$(cat "$work/site.port")
    url="http://127.0.0.1:$LUMO_DEMO_PORT/bench/play.html?$query"
    for peer in "${peers[@]}"; do
      case $peer in
        lumo) one lumo "$page" "$n" env -u LUMO_GL "$build/lumo-client" ;;
        lumo-never) one "$peer" "$page" "$n" env LUMO_GL=0 "$build/lumo-client" ;;
        lumo-gl) one "$peer" "$page" "$n" env LUMO_GL=1 "$build/lumo-client" ;;
        bare-default) one "$peer" "$page" "$n" "$build/bare-webkit" --size 1265x665 --policy default "$url" ;;
        bare-never) one "$peer" "$page" "$n" "$build/bare-webkit" --size 1265x665 --policy never "$url" ;;
        bare-nocanvas) one "$peer" "$page" "$n" "$build/bare-webkit" --size 1265x665 --policy always --canvas-accel off "$url" ;;
        bare-nodrawing) one "$peer" "$page" "$n" "$build/bare-webkit" --size 1265x665 --policy always --canvas-accel off \
                          --feature AcceleratedDrawing=off "$url" ;;
        chromium) one "$peer" "$page" "$n" chromium "${chromium_flags[@]}" --user-data-dir="$work/chromium-$RANDOM" --app="$url" ;;
        chromium-gpu) one "$peer" "$page" "$n" chromium "${chromium_flags[@]}" --ignore-gpu-blocklist \
                        --user-data-dir="$work/chromium-$RANDOM" --app="$url" ;;
        *) echo "unknown peer $peer" >&2 ;;
      esac
    done
    stop_site
    rm -f "$work/site.port"
  done
  exit 0
fi

build=${1:-$here/build}
runs=${2:-3}
for tool in chromium:chromium xdotool:xdotool Xvfb:xvfb xcompmgr:xcompmgr; do
  command -v "${tool%%:*}" >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y "${tool#*:}" >/dev/null
done
for exe in lumo-client bare-webkit key-stamp; do
  [ -x "$build/$exe" ] || { echo "build $build/$exe first" >&2; exit 2; }
done
keep=${KEEP:-$(mktemp -d /tmp/lumo-game-race-results.XXXXXX)}
mkdir -p "$keep"
results=$keep/results
: >"$results"; : >"$results.notes"
for r in $(seq 1 "$runs"); do
  "$0" --run "$r" "$build" "$results"
done

echo "run page sprites peer fps cpu_ms/frame xvfb_ms/frame key_ms keys view" | cat - "$results" | column -t
echo
sort -u "$results.notes"
echo
# The bare window with the setting that the program chose, for the CPU goal.
case $(grep -m1 -o "^lumo chose: [a-z-]*" "$results.notes") in
  *never) same=bare-never ;;
  *canvas-off) same=bare-nocanvas ;;
  *defaults) same=bare-default ;;
  *) same= ;;
esac
SAME_AS=$same awk '
  function sort(a, n,   i, j, t) { for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t } }
  function median(a, n) { if (n == 0) return -1; sort(a, n); return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
  # The median over the runs of a column (5 fps, 6 cpu, 7 xvfb, 8 key) of one page and peer.
  function med(page, peer, col,   r, n, a, v) {
    n = 0
    for (r = 1; r <= nruns; r++) { v = cell[r, page, peer, col]; if (v != "" && v != "-" && v != "refused") a[++n] = v }
    return median(a, n)
  }
  function show(v, f) { return v < 0 ? "-" : sprintf(f, v) }
  # The median over the runs of lumo / peer for a column, with the peer
  # chosen per run by pick: "max" (highest value of the list), "min" (lowest).
  function ratio(page, list, col, pick,   r, n, a, k, i, best, bp, v, lv, names) {
    n = split(list, names, " "); k = 0; bestname = ""
    for (r = 1; r <= nruns; r++) {
      lv = cell[r, page, "lumo", col]; if (lv == "" || lv == "-" || lv == "refused") continue
      best = -1; bp = ""
      for (i = 1; i <= n; i++) {
        v = cell[r, page, names[i], col]; if (v == "" || v == "-" || v == "refused") continue
        if (best < 0 || (pick == "max" ? v > best : v < best)) { best = v; bp = names[i] }
      }
      if (best > 0) { a[++k] = lv / best; perrun = perrun sprintf(" %.2f (%s)", lv / best, bp) }
    }
    return median(a, k)
  }
  { r = $1; if (r > nruns) nruns = r
    page = $2 ":" $3; if (!(page in seenpage)) { seenpage[page] = 1; pages[++np] = page }
    if (!($4 in seenpeer)) { seenpeer[$4] = 1; peers[++nq] = $4 }
    for (c = 5; c <= 8; c++) cell[r, page, $4, c] = $c }
  END {
    printf "medians over %d runs\n", nruns
    printf "%-12s %-14s %8s %9s %10s %8s\n", "page", "peer", "fps", "cpu_ms/f", "xvfb_ms/f", "key_ms"
    for (i = 1; i <= np; i++) for (j = 1; j <= nq; j++) {
      f = med(pages[i], peers[j], 5)
      if (f < 0 && cell[1, pages[i], peers[j], 5] == "refused") { printf "%-12s %-14s %8s\n", pages[i], peers[j], "refused"; continue }
      printf "%-12s %-14s %8s %9s %10s %8s\n", pages[i], peers[j], show(f, "%.1f"), show(med(pages[i], peers[j], 6), "%.1f"),
             show(med(pages[i], peers[j], 7), "%.1f"), show(med(pages[i], peers[j], 8), "%.1f")
    }
    print ""
    print "ratios: per run (the peer it is taken against), and their median"
    for (i = 1; i <= np; i++) {
      p = pages[i]
      perrun = ""; v = ratio(p, "bare-default bare-never bare-nocanvas", 5, "max")
      if (v > 0) printf "%s fps lumo / best WebKitGTK:%s; median %.2fx (goal >= 1.0x: %s)\n", p, perrun, v, (v >= 1 ? "met" : "missed")
      perrun = ""; v = ratio(p, "chromium chromium-gpu", 8, "min")
      if (v > 0) printf "%s key latency lumo / Chromium (the quicker):%s; median %.2fx (goal <= 1.0x: %s)\n", p, perrun, v, (v <= 1 ? "met" : "missed")
      if (ENVIRON["SAME_AS"] != "") {
        perrun = ""; v = ratio(p, ENVIRON["SAME_AS"], 6, "max")
        if (v > 0) printf "%s CPU/frame lumo / bare with the same setting:%s; median %.2fx (goal <= 1.0x: %s)\n", p, perrun, v, (v <= 1 ? "met" : "missed")
      }
    }
  }' "$results"
echo "raw results in $results"
