#!/usr/bin/env bash
# The face race: how soon after exec each peer's first window is on screen, on
# Xvfb with a compositor, each peer with a fresh home (and profile), one at a
# time, in alternating order:
#   gtk       a bare GTK 3 window of the launcher's size (build/bare-gtk), the
#             floor: no web engine is loaded;
#   webkit    a bare WebKitGTK 4.1 window loading the demo login page
#             (build/bare-webkit);
#   chromium  Debian's Chromium in --app mode on the login page, with the flags
#             of bench/race.sh;
#   lumo      build/lumo-client (its demo sites on this run's site);
#   before    with BEFORE=<client executable>: an earlier build of the client,
#             for an A/B of a change.
# build/first-frame times each start: map_ms when the peer's first window of
# at least 100x100 becomes viewable, frame_ms when that window first holds
# pixels the program drew (not all black or transparent: Chromium's window is
# first filled black by the server), both in ms after exec; drawn_ms is the
# first drawing of any kind. The race then ends the peer's whole process tree
# and waits until it is gone before the next peer starts.
#   bench/face_race.sh [build-dir] [runs]        (10 runs by default)
# PEERS="gtk lumo" races only those. WM=1 runs openbox as the window manager
# (it reparents and places the windows; the client's window is timed, not the
# manager's frame). WARMUP=0 leaves out the round that is run first and not
# counted (it brings the peers' libraries into the page cache, so that the
# first counted run is not the only one that reads them from disk).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-10}
warmup=${WARMUP:-1}
read -ra peers <<<"${PEERS:-gtk webkit chromium lumo}"
[ -n "${BEFORE:-}" ] && peers+=(before)

tools=(Xvfb:xvfb xcompmgr:xcompmgr xprop:x11-utils)
[[ " ${peers[*]} " == *" chromium "* ]] && tools+=(chromium:chromium)
[ "${WM:-0}" = 1 ] && tools+=(openbox:openbox)
for tool in "${tools[@]}"; do
  command -v "${tool%%:*}" >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y "${tool#*:}" >/dev/null
done
for exe in first-frame bare-gtk bare-webkit lumo-client; do
  [ -x "$build/$exe" ] || { echo "build $build first (no $exe)" >&2; exit 2; }
done
[ -z "${BEFORE:-}" ] || [ -x "$BEFORE" ] || { echo "no executable $BEFORE" >&2; exit 2; }

work=$(mktemp -d /tmp/lumo-face.XXXXXX)
source "$here/tools/xsession.sh"
source "$here/bench/proc_tree.sh"
trap 'stop_site; stop_xsession; rm -rf "$work"' EXIT
start_xsession_fd || exit 1
if [ "${WM:-0}" = 1 ]; then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  xsession_pids+=($!)
  # The manager names its check window on the root once it manages the screen.
  for i in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    { echo "openbox did not start: $(cat "$work/openbox.log")" >&2; exit 1; }
fi
# The site's complaints about connections that an ended peer cut go to a file.
start_site "$work" 2>>"$work/site.err" || { cat "$work/site.err" >&2; exit 1; }
url="http://127.0.0.1:$SITE_PORT/client/"

chromium_flags=(--no-sandbox --disable-gpu --disable-background-networking --no-first-run --no-default-browser-check
                --disable-component-update --disable-sync --password-store=basic --window-size=867,606)

one() {  # name run command...
  local name=$1 run=$2; shift 2
  local home=$work/home-$name-$run line pid
  mkdir -p "$home/Desktop"
  line=$(HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config \
           "$build/first-frame" --timeout 20 --log "$work/$name.log" -- "$@" 2>>"$work/first-frame.log")
  pid=$(sed -n 's/.* pid=\([0-9]*\).*/\1/p' <<<"$line")
  if [ -n "$pid" ]; then
    # The whole tree goes, and its process group (first-frame gave the peer
    # one of its own), and the next peer starts only when it is gone.
    end_tree "$pid"
    kill -KILL -- "-$pid" 2>/dev/null
  fi
  if [ -z "$line" ]; then
    echo "$name (run $run) failed: $(tail -n 1 "$work/first-frame.log")" >&2
    return
  fi
  awk -v n="$name" -v r="$run" '{ for (i = 1; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
                                  print n, r, f["map_ms"], f["frame_ms"], f["drawn_ms"], f["late"] }' <<<"$line"
}

peer() {  # name run
  case $1 in
    gtk) one gtk "$2" "$build/bare-gtk" ;;
    webkit) one webkit "$2" "$build/bare-webkit" "$url" ;;
    chromium) one chromium "$2" chromium "${chromium_flags[@]}" --user-data-dir="$work/chromium-$2" --app="$url" ;;
    lumo) one lumo "$2" "$build/lumo-client" ;;
    before) one before "$2" "$BEFORE" ;;
    *) echo "no peer $1 (gtk webkit chromium lumo)" >&2; exit 2 ;;
  esac
}

if [ "$warmup" = 1 ]; then
  for p in "${peers[@]}"; do peer "$p" 0 >/dev/null; done
fi
echo "peer run map_ms frame_ms drawn_ms late" >"$work/results"
for r in $(seq 1 "$runs"); do
  # Alternate the order so that no peer always runs first or last.
  order=("${peers[@]}")
  if [ $((r % 2)) -eq 0 ]; then
    order=()
    for ((i = ${#peers[@]} - 1; i >= 0; i--)); do order+=("${peers[$i]}"); done
  fi
  for p in "${order[@]}"; do peer "$p" "$r" >>"$work/results"; done
done
column -t "$work/results"
echo
[ "${WM:-0}" = 1 ] && wm="window manager: openbox; " || wm="no window manager; "
echo "${wm}display $DISPLAY, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
awk 'function sorted(k, c,   n, j, m, t) { n = cnt[k]; for (j = 1; j <= n; j++) a[j] = v[k, c, j];
                                         for (j = 2; j <= n; j++) { t = a[j]; for (m = j - 1; m >= 1 && a[m] > t; m--) a[m + 1] = a[m]; a[m + 1] = t }
                                         return n }
     function med(k, c,   n) { n = sorted(k, c); return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
     function lo(k, c) { sorted(k, c); return a[1] }
     function hi(k, c,   n) { n = sorted(k, c); return a[n] }
     NR > 1 { k = $1; if (!(k in cnt)) order[++np] = k; cnt[k]++; late[k] += $6
              v[k, 3, cnt[k]] = $3; v[k, 4, cnt[k]] = $4 }
     END {
       printf "%-9s %5s %24s %24s %5s\n", "peer", "runs", "frame_ms med (min-max)", "map_ms med (min-max)", "late";
       for (i = 1; i <= np; i++) { k = order[i];
         printf "%-9s %5d %10.1f (%5.1f-%5.1f) %10.1f (%5.1f-%5.1f) %5d\n", k, cnt[k], med(k, 4), lo(k, 4), hi(k, 4),
                med(k, 3), lo(k, 3), hi(k, 3), late[k] }
       for (i = 1; i <= np; i++) { k = order[i]; if (k == "gtk" || k == "chromium" || !cnt["gtk"] && !cnt["chromium"]) continue;
         line = sprintf("%s frame_ms:", k);
         if (cnt["gtk"]) line = line sprintf(" %.2fx gtk%s", med(k, 4) / med("gtk", 4), k == "lumo" || k == "before" ? " (goal <= 2x)" : "");
         if (cnt["chromium"]) line = line sprintf(" %.2fx chromium", med(k, 4) / med("chromium", 4));
         print line }
     }' "$work/results"
