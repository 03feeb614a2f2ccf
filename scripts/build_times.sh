#!/usr/bin/env bash
# Times a clean build on 2 cores in its own folder (build-times/, removed first), by default
# without the compiler cache, and prints the slowest translation units from Ninja's log.
# Usage: bash scripts/build_times.sh [-D cmake options, e.g. -DQ58_PCH=ON]
# JOBS (default 2), TOP (default 20), BUILD_DIR (default build-times); CCACHE_DISABLE=0 to
# time with the cache. Other builds running meanwhile slow it down: the load is printed too.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}
top=${TOP:-20}
dir=${BUILD_DIR:-build-times}
cache_disable=${CCACHE_DISABLE:-1}
# ccache 3 takes any value of CCACHE_DISABLE, "0" too, for "disabled" and ccache 4 refuses "0",
# so the cache is switched on by leaving the variable unset.
if [ "$cache_disable" = 0 ]; then unset CCACHE_DISABLE; else export CCACHE_DISABLE=1; fi

rm -rf "$dir"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# The one-minute load every 15 s while the build runs.
(while sleep 15; do cut -d' ' -f1 /proc/loadavg; done) >"$dir/load.log" &
sampler=$!
start=$(date +%s)
cmake --build "$dir" -j "$jobs" >"$dir/build_times.log" 2>&1 || { kill "$sampler"; tail -20 "$dir/build_times.log"; exit 1; }
end=$(date +%s)
kill "$sampler"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

elapsed=$((end - start))
printf 'clean build, %s jobs, CCACHE_DISABLE=%s %s: %d min %02d s\n' "$jobs" "$cache_disable" "$*" \
  $((elapsed / 60)) $((elapsed % 60))
echo "load average before: $load_before, after: $load_after ($(nproc) cores)"
awk '{ s += $1; if (NR == 1 || $1 < lo) lo = $1; if ($1 > hi) hi = $1 } END {
  if (NR) printf "load during the build (1-min average every 15 s): mean %.1f, min %.1f, max %.1f\n", s / NR, lo, hi }' \
  "$dir/load.log"
# .ninja_log rows: start ms, end ms, mtime, output, hash.
awk -F'\t' 'NR > 1 && $4 ~ /\.o$/ { n++; sum += $2 - $1 } END {
  printf "%d objects, %.0f s of compiling in all\n", n, sum / 1000 }' "$dir/.ninja_log"
echo "slowest translation units:"
awk -F'\t' 'NR > 1 && $4 ~ /\.(o|gch)$/ { printf "%8.1f s  %s\n", ($2 - $1) / 1000, $4 }' "$dir/.ninja_log" | sort -rn | head -n "$top"
