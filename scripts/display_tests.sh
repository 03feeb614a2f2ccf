#!/usr/bin/env bash
# Runs the tests labelled `display` (real windows through the xcb platform, pixels read back
# from the screen) on an Xvfb server of their own, one test at a time; those of the suite
# SmallScreen on a 1280 x 720 server under a window manager. Exits non-zero when one fails.
# Usage: scripts/display_tests.sh BUILD_DIR
# A build of a sanitizer preset (build-asan, build-tsan) runs under that preset's sanitizer options
# (CMakePresets.json, test presets asan and tsan), suppressions included.
# The server picks a free display number itself (-displayfd), so several runs on one machine do
# not race for one; it accepts only clients holding its cookie and is stopped on the way out.
set -euo pipefail
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: scripts/display_tests.sh BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
for tool in Xvfb xauth openbox xprop; do
  command -v "$tool" >/dev/null || { echo "display tests: $tool is missing (bash scripts/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/q58-display.XXXXXX")
server=""
manager=""
stop_server() {
  for pid in "$manager" "$server"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  manager=""
  server=""
}
trap 'stop_server; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

export XAUTHORITY="$work/Xauthority"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server takes every cookie of its authority file, whatever display it is written for.
xauth -q -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie"

# start_server WxH: an Xvfb server of that size; DISPLAY names it afterwards.
start_server() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -auth "$XAUTHORITY" -screen 0 "$1x24" -nolisten tcp -noreset \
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
}

# start_window_manager: openbox frames the windows with title bars, as a desktop does; its
# settings and cache are kept in the run's own folder.
start_window_manager() {
  mkdir -p "$work/wm/config" "$work/wm/cache"
  HOME="$work/wm" XDG_CONFIG_HOME="$work/wm/config" XDG_CACHE_HOME="$work/wm/cache" \
    openbox --sm-disable </dev/null >"$work/openbox.log" 2>&1 &
  manager=$!
  # Ready once it has announced itself on the root window.
  for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    if ! kill -0 "$manager" 2>/dev/null; then
      echo "display tests: openbox did not start:" >&2
      cat "$work/openbox.log" >&2
      exit 1
    fi
    sleep 0.05
  done
  echo "display tests: openbox did not start within 10 s" >&2
  exit 1
}

# The sanitizer options of the build's preset, as `ctest --preset` would set them.
sanitize=$(sed -n 's/^Q58_SANITIZE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
preset=""
case "$sanitize" in
  *thread*) preset=tsan ;;
  *address* | *undefined*) preset=asan ;;
esac
if [ -n "$preset" ]; then
  command -v python3 >/dev/null || { echo "display tests: python3 is missing (bash scripts/setup.sh installs it)" >&2; exit 1; }
  settings=0
  while IFS= read -r -d '' setting; do
    export "${setting?}"
    echo "display tests: $setting"
    settings=$((settings + 1))
  done < <(python3 - "$source_dir" "$preset" <<'PYTHON'
import json, sys
source_dir, name = sys.argv[1], sys.argv[2]
with open(source_dir + "/CMakePresets.json") as f:
    presets = {p["name"]: p for p in json.load(f)["testPresets"]}
for key, value in presets[name].get("environment", {}).items():
    if key != "QT_QPA_PLATFORM":
        sys.stdout.write(key + "=" + value.replace("${sourceDir}", source_dir) + "\0")
PYTHON
  )
  [ "$settings" -gt 0 ] || { echo "display tests: no sanitizer options found for the preset $preset" >&2; exit 1; }
fi

export QT_QPA_PLATFORM=xcb
status=0
# The tests of the smallest screen a person uses (suite SmallScreen) run on a 1280 x 720 screen
# under a window manager, whose title bars take their share of it; the others on a bare
# 1920 x 1080 screen.
start_server 1920x1080
echo "display tests: Xvfb on $DISPLAY (1920x1080)"
ctest --test-dir "$build" -L '^display$' -E '^SmallScreen\.' --output-on-failure --timeout 600 --no-tests=error \
  </dev/null || status=$?
stop_server
start_server 1280x720
start_window_manager
echo "display tests: Xvfb on $DISPLAY (1280x720, openbox)"
ctest --test-dir "$build" -L '^display$' -R '^SmallScreen\.' --output-on-failure --timeout 600 --no-tests=error \
  </dev/null || status=$?
exit "$status"
