#!/usr/bin/env bash
# Sets up, builds and runs every test: the headless ones (offscreen platform), then the `display`
# set on an X server of its own (scripts/display_tests.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600 -LE '^display$'
bash scripts/display_tests.sh build
