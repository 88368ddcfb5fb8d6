#!/usr/bin/env bash
# The cache-clear race: the cache cleaner's folder walk (clear-tree, built from
# bench/clear) against `rm -rf` on the same kind of tree.
#   bench/cache_clear.sh [build-dir] [runs]      (5 runs at least)
# Every run makes two fresh copies of one tree of 10,000 small files (16 to
# 2,000 bytes) in 100 folders, three levels deep at most, some with spaces and
# non-ASCII letters in their names. Both copies live in one folder, under the
# build folder unless TREE_DIR names another (TREE_DIR=/dev/shm takes the disk
# out of the race), so both peers work on the same file system; they are
# written back with `sync` before the clock starts, and no cache is dropped
# (that needs root). The cleaner keeps the folder it empties, so rm is given the folder's contents
# (`rm -rf -- tree/*`, the glob expanded before the clock starts) and both
# leave the same empty folder, which is checked after each peer. The order of
# the peers alternates from run to run. Each peer gets two times, taken by the
# shell's `time`: wall clock from process start to exit, and CPU (user plus
# system). On a disk shared with other work the wall clock mostly measures
# waits for the file system's journal; the CPU time is the work of the peer.
# The table ends with the cost of starting each peer on an empty folder, which
# is part of every time above.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build-cleaner-rel}" && pwd)
runs=${2:-5}
[[ $runs =~ ^[0-9]+$ ]] && ((runs >= 5)) || { echo "runs: a number of 5 or more" >&2; exit 2; }
clear_tree=$build/clear-tree
[ -x "$clear_tree" ] || { echo "build $build first (target clear-tree)" >&2; exit 2; }

tree_dir=${TREE_DIR:-$build}
[ -d "$tree_dir" ] || { echo "TREE_DIR $tree_dir is not a folder" >&2; exit 2; }
work=$(mktemp -d "$tree_dir/cache-race.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

# The template tree: 10 top folders with 9 subfolders each, four of those one
# level further down; 100 files in each of the 100 folders.
make_template() {
  local root=$1 i j k n=0 dir blob=() s
  s="cache entry payload 0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ"
  for k in 16 64 200 512 900 1300 1700 2000; do
    local b=""
    while ((${#b} < k)); do b+="$s "; done
    blob+=("${b:0:k}")
  done
  for ((i = 0; i < 10; i++)); do
    for ((j = -1; j < 9; j++)); do
      if ((j < 0)); then dir="$root/dir $i"
      elif ((j < 5)); then dir="$root/dir $i/sub-$j"
      else dir="$root/dir $i/sub-$((j - 5))/deep é $j"
      fi
      mkdir -p "$dir"
      for ((k = 0; k < 100; k++, n++)); do
        if ((k % 10 == 0)); then name="entry $n ü.dat"; else name="f_$n.cache"; fi
        printf '%s' "${blob[n % 8]}" >"$dir/$name"
      done
    done
  done
}

check_empty() {  # folder peer
  if [ ! -d "$1" ] || [ -n "$(ls -A "$1")" ]; then
    echo "$2 did not leave $1 empty" >&2
    exit 1
  fi
}

# Runs a command and prints "wall cpu" in milliseconds: wall clock from start
# to exit, and the user plus system time of the command, both taken by the
# shell's `time`.
timed() {
  local TIMEFORMAT='%R %U %S' t
  t=$({ time "$@" 2>&4 >&4; } 4>&2 2>&1)
  awk -v t="$t" 'BEGIN { split(t, v, " "); printf "%.1f %.1f", v[1] * 1000, (v[2] + v[3]) * 1000 }'
}

time_rm() {  # folder -> "wall cpu"
  local args=("$1"/*)
  timed rm -rf -- "${args[@]}"
  check_empty "$1" "rm -rf"
}

time_clear() {  # folder -> "wall cpu"
  timed "$clear_tree" "$1"
  check_empty "$1" "clear-tree"
}

stats() {  # values... -> "min median"
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f %.1f", v[1], m }'
}

make_template "$work/template"
files=$(find "$work/template" -type f | wc -l)
folders=$(find "$work/template" -mindepth 1 -type d | wc -l)
fstype=$(df --output=fstype "$work" | tail -1)
echo "cache-clear race: $files files in $folders folders, $runs runs, trees under $work ($fstype)"
printf '%-4s %-11s %19s %19s\n' run first "rm -rf wall/cpu ms" "clear-tree wall/cpu"

rm_wall=() rm_cpu=() cl_wall=() cl_cpu=()
for ((r = 1; r <= runs; r++)); do
  rm -rf -- "$work/a" "$work/b"
  cp -a "$work/template" "$work/a"
  cp -a "$work/template" "$work/b"
  sync
  if ((r % 2)); then
    first=rm
    read -r aw ac <<<"$(time_rm "$work/a")"
    read -r bw bc <<<"$(time_clear "$work/b")"
  else
    first=clear-tree
    read -r bw bc <<<"$(time_clear "$work/b")"
    read -r aw ac <<<"$(time_rm "$work/a")"
  fi
  rm_wall+=("$aw") rm_cpu+=("$ac") cl_wall+=("$bw") cl_cpu+=("$bc")
  printf '%-4s %-11s %10s /%7s %10s /%7s\n' "$r" "$first" "$aw" "$ac" "$bw" "$bc"
done

read -r rwm rwd <<<"$(stats "${rm_wall[@]}")"
read -r rcm rcd <<<"$(stats "${rm_cpu[@]}")"
read -r cwm cwd <<<"$(stats "${cl_wall[@]}")"
read -r ccm ccd <<<"$(stats "${cl_cpu[@]}")"
echo
printf '%-12s %12s %12s %12s %12s\n' peer "wall min" "wall median" "cpu min" "cpu median"
printf '%-12s %12s %12s %12s %12s\n' "rm -rf" "$rwm" "$rwd" "$rcm" "$rcd"
printf '%-12s %12s %12s %12s %12s\n' clear-tree "$cwm" "$cwd" "$ccm" "$ccd"
awk -v a="$cwm" -v b="$rwm" -v c="$cwd" -v d="$rwd" -v e="$ccm" -v f="$rcm" -v g="$ccd" -v h="$rcd" 'BEGIN {
  printf "%-12s %11.2fx %11.2fx %11.2fx %11.2fx\n", "ratio", a / b, c / d, e / f, g / h
  printf "goal: clear-tree at most 1.20x rm -rf (median wall) -> %s\n", (c / d <= 1.2) ? "met" : "missed" }'

mkdir "$work/empty"
rm_start=() cl_start=()
for ((r = 1; r <= runs; r++)); do
  read -r w _ <<<"$(timed rm -rf -- "$work/empty/none")"
  rm_start+=("$w")
  read -r w _ <<<"$(timed "$clear_tree" "$work/empty")"
  cl_start+=("$w")
done
read -r _ rsd <<<"$(stats "${rm_start[@]}")"
read -r _ csd <<<"$(stats "${cl_start[@]}")"
echo "start on an empty folder, median wall ms: rm -rf $rsd, clear-tree $csd"
