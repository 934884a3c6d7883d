#!/usr/bin/env bash
# Cost of one re-reading of the frames (the device count and each frame's
# host record) on the simulated library, with 1 and with 4 frames whose host
# records are in the store ("Vexitra.ini"), as the controller leaves them.
# Usage: bench/reread.sh <bin dir> [wine]
#   native: <build>/native/bin (device_reread_bench, VexitraLib.so)
#   wine:   the Windows bin dir (device_reread_bench.exe, VexitraLib.dll),
#           under Wine's environment as the caller set it (bench/run_wine.sh)
set -eu
BIN=$(cd "${1:?usage: reread.sh <bin dir> [wine]}" && pwd)
MODE=${2:-native}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# write_setup FRAMES: the script and the store of FRAMES frames (usb 11 ..),
# each with TUIO on at a port of its own.
write_setup() {
    python3 - "$WORK" "$1" <<'PY'
import sys
work, frames = sys.argv[1], int(sys.argv[2])
with open(f"{work}/sim.txt", "w") as script, open(f"{work}/Vexitra.ini", "w") as store:
    for i in range(1, frames + 1):
        usb, port = 10 + i, 3332 + i
        script.write(f"frame usb={usb}\n")
        record = bytearray(96)
        record[1] = 1
        record[12:14] = port.to_bytes(2, "little")
        record[16:25] = b"127.0.0.1"
        store.write(f"[Usb{usb}]\nHostConfig={record.hex()}\n")
PY
}

for frames in 1 4; do
    write_setup "$frames"
    if [ "$MODE" = wine ]; then
        cp "$BIN/device_reread_bench.exe" "$BIN/VexitraLib.dll" "$WORK/"
        (cd "$WORK" && VEXITRA_SIM=sim.txt VEXITRA_SIM_HOME=. wine device_reread_bench.exe 500) | tr -d '\r'
    else
        (cd "$BIN" && VEXITRA_SIM="$WORK/sim.txt" VEXITRA_SIM_HOME="$WORK" ./device_reread_bench 2000)
    fi
done
