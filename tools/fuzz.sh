#!/usr/bin/env bash
# Coverage-guided fuzzing with libFuzzer, bounded in time and not part of
# ./test. Builds the fuzz targets of fuzz/ with clang in build-fuzz/ (with
# AddressSanitizer and UndefinedBehaviorSanitizer), runs them one after the
# other, each for the given number of seconds, and prints per target the
# executions, the coverage, the corpus and the findings. Exits non-zero when a
# target finds a crash (or a leak, a timeout, running out of memory).
#
# Usage: tools/fuzz.sh [seconds-per-target]   (default 120)
# Corpora grow in build-fuzz/corpus/<target>, findings go to
# build-fuzz/findings/<target>, logs to build-fuzz/logs/<target>.log.
# Rerun a finding with: build-fuzz/fuzz/<target> <finding-file>
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-120}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: tools/fuzz.sh [seconds-per-target]" >&2
  exit 2
fi
targets=(fuzz_png_resource fuzz_nav_marker fuzz_desktop_entry)
build=build-fuzz

# clang and its runtime libraries (libFuzzer, the sanitizers), with what the
# build needs, installed with apt-get only when missing.
tools/deps.sh clang libclang-rt-14-dev

# A build folder configured with another compiler cannot switch to clang.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
echo "== building the fuzz targets in $build/"
mkdir -p "$build/logs"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMO_FUZZ=ON \
  -DLUMO_BUILD_GTK=OFF -DLUMO_BUILD_BENCH=OFF >"$build/logs/configure.log"
if ! cmake --build "$build" -j2 --target "${targets[@]}" >"$build/logs/build.log" 2>&1; then
  tail -n 40 "$build/logs/build.log"
  echo "!! the fuzz targets did not build (see $build/logs/build.log)"
  exit 1
fi

python3 fuzz/make_seeds.py "$build/corpus" res/png

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$(pwd)/tools/lsan.supp:print_suppressions=0

declare -A max_len=([fuzz_png_resource]=262144 [fuzz_nav_marker]=4096 [fuzz_desktop_entry]=4096)
summary=()
found=0
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  findings=$build/findings/$t
  log=$build/logs/$t.log
  mkdir -p "$corpus" "$findings"
  before=$(find "$findings" -maxdepth 1 -type f | sort)
  echo "== $t: ${seconds}s"
  status=0
  # The outer limit only guards against a run that hangs outside libFuzzer's own clock.
  timeout --signal=INT --kill-after=30 $((seconds + 300)) \
    "$build/fuzz/$t" "$corpus" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
    -rss_limit_mb=2048 -max_len="${max_len[$t]}" -dict="fuzz/$t.dict" -artifact_prefix="$findings/" \
    >"$log" 2>&1 || status=$?

  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -n 1; }
  execs=$(stat number_of_executed_units)
  rate=$(stat average_exec_per_sec)
  added=$(stat new_units_added)
  rss=$(stat peak_rss_mb)
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  files=$(find "$corpus" -maxdepth 1 -type f | wc -l)
  bytes=$(find "$corpus" -maxdepth 1 -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  new=$(comm -13 <(echo "$before") <(find "$findings" -maxdepth 1 -type f | sort) |
        grep -E '/(crash|leak|timeout|oom)-' || true)
  nfound=$(grep -c . <<<"$new" || true)
  echo "   executions: ${execs:-?} (${rate:-?} exec/s), new units: ${added:-?}, peak RSS: ${rss:-?} MB"
  echo "   coverage: ${cov:-?} edges (cov), ${ft:-?} features (ft)"
  echo "   corpus: $files files, $bytes bytes in $corpus"
  if [ "$nfound" -gt 0 ] || [ "$status" -ne 0 ]; then
    found=1
    echo "!! findings: $nfound (libFuzzer exit status $status; log: $log)"
    [ -n "$new" ] && sed 's/^/   /' <<<"$new"
    grep -m 3 -E 'ERROR: |runtime error:|property violated' "$log" | sed 's/^/   /' || true
  else
    echo "   findings: none"
  fi
  summary+=("$(printf '%-20s execs %-10s exec/s %-7s cov %-6s ft %-7s corpus %-5s findings %s' \
    "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$files" "$nfound")")
done

echo "== summary (${seconds}s per target)"
printf '%s\n' "${summary[@]}"
exit "$found"
