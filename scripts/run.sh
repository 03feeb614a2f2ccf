#!/usr/bin/env bash
# Sets up, builds and starts the program. When no spectrometer is attached, the
# spectrometer emulator (when built) is started on 127.0.0.1 and the program is pointed at it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
EMU=build/bin/spectrometer_emulator
# The spectrometer enumerates as USB vendor 0x1b85, product 0x0001.
attached() {
  grep -qs '^1b85$' /sys/bus/usb/devices/*/idVendor
}
if [ -x "$EMU" ] && ! attached; then
  # A white LED as the virtual source, so a first measurement shows a real lamp's results.
  "$EMU" --tcp 127.0.0.1:2323 --source led &
  EMU_PID=$!
  trap 'kill $EMU_PID 2>/dev/null || true' EXIT
  export Q58_SPECTROMETER_ADDRESS=127.0.0.1:2323
fi
build/bin/q58
