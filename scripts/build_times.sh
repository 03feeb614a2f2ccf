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
export CCACHE_DISABLE=${CCACHE_DISABLE:-1}

rm -rf "$dir"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=$(date +%s)
cmake --build "$dir" -j "$jobs" >"$dir/build_times.log" 2>&1 || { tail -20 "$dir/build_times.log"; exit 1; }
end=$(date +%s)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

elapsed=$((end - start))
printf 'clean build, %s jobs, CCACHE_DISABLE=%s %s: %d min %02d s\n' "$jobs" "$CCACHE_DISABLE" "$*" \
  $((elapsed / 60)) $((elapsed % 60))
echo "load average before: $load_before, after: $load_after ($(nproc) cores)"
# .ninja_log rows: start ms, end ms, mtime, output, hash.
awk -F'\t' 'NR > 1 && $4 ~ /\.o$/ { n++; sum += $2 - $1 } END {
  printf "%d objects, %.0f s of compiling in all\n", n, sum / 1000 }' "$dir/.ninja_log"
echo "slowest translation units:"
awk -F'\t' 'NR > 1 { printf "%8.1f s  %s\n", ($2 - $1) / 1000, $4 }' "$dir/.ninja_log" | sort -rn | head -n "$top"
