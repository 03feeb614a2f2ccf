#!/usr/bin/env bash
# Builds the fuzz harnesses of tests/fuzz with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, then runs each for a while. Not part of the tests.
#
#   bash scripts/fuzz.sh [harness ...]      harnesses: ies_read list_notation data_file_rows
#                                           json_text spectrum_reply (default: all)
#   FUZZ_SECONDS=600 bash scripts/fuzz.sh   run time of each harness (default 180 s)
#
# Inputs that fail are written to build-fuzz/fuzz/findings/<harness>/; the corpus grows in
# build-fuzz/fuzz/corpus/<harness>/. Replay one with: build-fuzz/bin/fuzz_<harness> <file>.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build-fuzz"
SECONDS_EACH="${FUZZ_SECONDS:-180}"
ALL=(ies_read list_notation data_file_rows json_text spectrum_reply)
HARNESSES=("$@")
if [ ${#HARNESSES[@]} -eq 0 ]; then HARNESSES=("${ALL[@]}"); fi

# clang and its libFuzzer runtime, from Debian, when missing.
missing=()
for p in clang-14 libclang-rt-14-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then missing+=("$p"); fi
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "fuzz: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
bash "$ROOT/scripts/setup.sh"

SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS="$SAN -fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="$SAN -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="$SAN" -DQ58_BUILD_FUZZ=ON -DQ58_BUILD_BENCH=OFF >/dev/null
targets=()
for h in "${HARNESSES[@]}"; do targets+=("fuzz_$h"); done
cmake --build "$BUILD" -j3 --target "${targets[@]}"

status=0
for h in "${HARNESSES[@]}"; do
  corpus="$BUILD/fuzz/corpus/$h"
  findings="$BUILD/fuzz/findings/$h"
  mkdir -p "$corpus" "$findings"
  seeds="$ROOT/tests/fuzz/seeds/$h"
  if [ "$h" = ies_read ]; then seeds="$ROOT/tests/data/ies"; fi
  if [ "$h" = json_text ]; then cp -n "$ROOT"/files/libs/*.json "$corpus"/ 2>/dev/null || true; fi
  if [ -d "$seeds" ]; then cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true; fi
  echo "fuzz: $h for ${SECONDS_EACH} s"
  # Large inputs are no better at finding faults; a few seconds or 2 GB for one input is a hang
  # or a runaway allocation.
  if ! "$BUILD/bin/fuzz_$h" "$corpus" -max_total_time="$SECONDS_EACH" -max_len=65536 -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 2>"$BUILD/fuzz/$h.log"; then
    status=1
    echo "fuzz: $h failed; see $BUILD/fuzz/$h.log and $findings/"
  fi
  tail -n 12 "$BUILD/fuzz/$h.log" | grep -E "stat::number_of_executed_units|stat::peak_rss_mb|SUMMARY|ERROR" || true
done
exit $status
