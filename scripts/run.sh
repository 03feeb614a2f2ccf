#!/usr/bin/env bash
# Sets up, builds and starts the program; arguments go to the program. When no spectrometer is
# attached, the spectrometer emulator (when built) is started on a free port of 127.0.0.1, the
# program is pointed at it, and the emulator is stopped when the program exits. Several people
# can run this on one machine at once: each run has its own emulator.
#
# With --virtual-lab the whole virtual laboratory is started instead (build/bin/virtual_lab: the
# spectrometer, goniometer and DMX emulators coupled to a virtual luminaire or moving head) and
# the program against it; the arguments after --virtual-lab up to a "--" go to the lab (e.g.
# --luminaire cosine or --moving-head), those after the "--" to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
VIRTUAL_LAB=0
LAB_ARGS=()
if [ "${1:-}" = "--virtual-lab" ]; then
  VIRTUAL_LAB=1
  shift
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    LAB_ARGS+=("$1")
    shift
  done
  [ "${1:-}" != "--" ] || shift
fi
bash scripts/setup.sh
bash scripts/build.sh
EMU=build/bin/spectrometer_emulator
# The spectrometer enumerates as USB vendor 0x1b85, product 0x0001.
attached() {
  grep -qs '^1b85$' /sys/bus/usb/devices/*/idVendor
}

EMU_PID=""
LAB_OUT=""
stop_emulator() {
  if [ -n "$EMU_PID" ]; then
    kill "$EMU_PID" 2>/dev/null || true
    wait "$EMU_PID" 2>/dev/null || true
    EMU_PID=""
  fi
  if [ -n "$LAB_OUT" ]; then
    rm -rf "$LAB_OUT"
    LAB_OUT=""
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

# Starts the virtual lab and exports the lines it prints for its devices (NAME=value, then
# "ready"); it is stopped with the program like the emulator.
start_virtual_lab() {
  local lab=build/bin/virtual_lab line
  [ -x "$lab" ] || { echo "run: $lab was not built" >&2; exit 1; }
  LAB_OUT=$(mktemp -d)
  # The moving head's GDTF file, for "Load GDTF", where it stays after the run.
  "$lab" "${LAB_ARGS[@]}" --gdtf "$PWD/build/virtual_lab" > "$LAB_OUT/lines" &
  EMU_PID=$!
  until grep -qx ready "$LAB_OUT/lines"; do
    kill -0 "$EMU_PID" 2>/dev/null || { echo "run: the virtual lab did not start" >&2; exit 1; }
    sleep 0.1
  done
  while IFS= read -r line; do
    case "$line" in
      Q58_*=*) export "${line?}"; echo "run: $line" ;;
      GDTF_FILE=*) echo "run: the moving head's GDTF file: ${line#GDTF_FILE=}" ;;
    esac
  done < "$LAB_OUT/lines"
}

if [ "$VIRTUAL_LAB" = 1 ]; then
  start_virtual_lab
elif [ -x "$EMU" ] && ! attached; then
  start_emulator
fi
build/bin/q58 "$@"
