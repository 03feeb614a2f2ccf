#!/usr/bin/env bash
# Runs the tests labelled `display` (real windows through the xcb platform, pixels read back
# from the screen) on an Xvfb server of their own, one test at a time; exits non-zero when one
# fails. Usage: scripts/display_tests.sh BUILD_DIR
# The server picks a free display number itself (-displayfd), so several runs on one machine do
# not race for one; it accepts only clients holding its cookie and is stopped on the way out.
set -euo pipefail
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: scripts/display_tests.sh BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
for tool in Xvfb xauth; do
  command -v "$tool" >/dev/null || { echo "display tests: $tool is missing (bash scripts/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/q58-display.XXXXXX")
server=""
stop_server() {
  if [ -n "$server" ] && kill -0 "$server" 2>/dev/null; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

export XAUTHORITY="$work/Xauthority"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server takes every cookie of its authority file, whatever display it is written for.
xauth -q -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
Xvfb -displayfd 3 -auth "$XAUTHORITY" -screen 0 1920x1080x24 -nolisten tcp -noreset \
  3>"$work/display" </dev/null >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "display tests: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "display tests: Xvfb gave no display number within 10 s" >&2
  exit 1
fi
number=$(head -n1 "$work/display" | tr -dc '0-9')
xauth -q -f "$XAUTHORITY" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
export DISPLAY=":$number"
export QT_QPA_PLATFORM=xcb
echo "display tests: Xvfb on $DISPLAY (1920x1080)"
ctest --test-dir "$build" -L '^display$' --output-on-failure --timeout 600 --no-tests=error </dev/null
