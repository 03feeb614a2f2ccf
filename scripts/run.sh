#!/usr/bin/env bash
# Sets up, builds and starts the program. When no spectrometer is attached, the
# spectrometer emulator (when built) is started on 127.0.0.1 and the program is pointed at it.
# With --virtual-lab the whole virtual laboratory is started instead (build/bin/virtual_lab:
# the spectrometer, goniometer and DMX emulators coupled to a virtual luminaire; the arguments
# after it go to the lab, e.g. --luminaire cosine or --moving-head), and the program against it.
set -euo pipefail
cd "$(dirname "$0")/.."
VIRTUAL_LAB=0
if [ "${1:-}" = "--virtual-lab" ]; then
  VIRTUAL_LAB=1
  shift
fi
bash scripts/setup.sh
bash scripts/build.sh
if [ "$VIRTUAL_LAB" = 1 ]; then
  LAB=build/bin/virtual_lab
  [ -x "$LAB" ] || { echo "run.sh: $LAB was not built" >&2; exit 1; }
  LAB_OUT=$(mktemp -d)
  "$LAB" "$@" > "$LAB_OUT/lines" &
  LAB_PID=$!
  trap 'kill $LAB_PID 2>/dev/null || true; wait $LAB_PID 2>/dev/null || true; rm -rf "$LAB_OUT"' EXIT
  # The lab prints one NAME=value line per device, then "ready".
  until grep -qx ready "$LAB_OUT/lines"; do
    kill -0 $LAB_PID 2>/dev/null || { echo "run.sh: the virtual lab did not start" >&2; exit 1; }
    sleep 0.1
  done
  while IFS= read -r line; do
    case "$line" in
      Q58_*=*) export "$line"; echo "run.sh: $line" ;;
    esac
  done < "$LAB_OUT/lines"
fi
EMU=build/bin/spectrometer_emulator
# The spectrometer enumerates as USB vendor 0x1b85, product 0x0001.
attached() {
  grep -qs '^1b85$' /sys/bus/usb/devices/*/idVendor
}
if [ "$VIRTUAL_LAB" = 0 ] && [ -x "$EMU" ] && ! attached; then
  # A white LED as the virtual source, so a first measurement shows a real lamp's results.
  "$EMU" --tcp 127.0.0.1:2323 --source led &
  EMU_PID=$!
  trap 'kill $EMU_PID 2>/dev/null || true' EXIT
  export Q58_SPECTROMETER_ADDRESS=127.0.0.1:2323
fi
build/bin/q58
