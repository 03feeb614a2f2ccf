#!/usr/bin/env bash
# Sets up, builds and starts the program; arguments go to the program. When no spectrometer is
# attached, the spectrometer emulator (when built) is started on a free port of 127.0.0.1, the
# program is pointed at it, and the emulator is stopped when the program exits. Several people
# can run this on one machine at once: each run has its own emulator.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
EMU=build/bin/spectrometer_emulator
# The spectrometer enumerates as USB vendor 0x1b85, product 0x0001.
attached() {
  grep -qs '^1b85$' /sys/bus/usb/devices/*/idVendor
}

EMU_PID=""
stop_emulator() {
  if [ -n "$EMU_PID" ]; then
    kill "$EMU_PID" 2>/dev/null || true
    wait "$EMU_PID" 2>/dev/null || true
    EMU_PID=""
  fi
}
trap stop_emulator EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Starts the emulator on port 0 (the system picks a free one) and exports the address it
# announces ("tcp 127.0.0.1:PORT" on its first line).
start_emulator() {
  # A white LED as the virtual source, so a first measurement shows a real lamp's results.
  coproc EMULATOR { exec "$EMU" --tcp 127.0.0.1:0 --source led; }
  EMU_PID=$EMULATOR_PID
  local kind="" address=""
  if ! read -r -t 10 kind address <&"${EMULATOR[0]}" || [ "$kind" != tcp ] || [ -z "$address" ]; then
    echo "run: the spectrometer emulator did not start" >&2
    exit 1
  fi
  echo "run: spectrometer emulator on $address"
  export Q58_SPECTROMETER_ADDRESS="$address"
}

if [ -x "$EMU" ] && ! attached; then
  start_emulator
fi
build/bin/q58 "$@"
