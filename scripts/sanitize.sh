#!/usr/bin/env bash
# Runs the tests under the sanitizers, each set in its own build folder (CMakePresets.json):
#   asan  every test program under the address and undefined-behaviour sanitizers (build-asan/)
#   tsan  every test program under the thread sanitizer (build-tsan/)
# The display tests (label `display`) need an X server and are left to scripts/display_tests.sh.
# Usage: bash scripts/sanitize.sh [asan] [tsan] [-- ctest arguments, e.g. -R Driver]
# JOBS (default 2) compiles and runs tests in parallel. Every finding fails its test; the reports
# are in the folder's Testing/Temporary/LastTest.log. Suppressions: scripts/sanitizers/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}

sets=()
while [ $# -gt 0 ]; do
  case "$1" in
    asan | tsan) sets+=("$1") ;;
    --) shift; break ;;
    *) echo "usage: $0 [asan] [tsan] [-- ctest arguments]" >&2; exit 2 ;;
  esac
  shift
done
[ ${#sets[@]} -gt 0 ] || sets=(asan tsan)

status=0
for preset in "${sets[@]}"; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: tests"
  if ! ctest --preset "$preset" -j "$jobs" "$@"; then
    status=1
  fi
done
exit $status
