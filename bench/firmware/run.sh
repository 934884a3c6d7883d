#!/usr/bin/env bash
# Flashwell's own cost per acknowledgement: flashwell_ack_bench of the
# Windows build under Wine on an Xvfb display of its own (the 64-bit build
# where this machine cannot execute 32-bit code), a full 262143-byte
# transfer with an in-process library that acknowledges every piece at once.
# Prints wall time and the process's CPU time per acknowledgement; the goal
# is at most 200 us of the program's own time per piece. Builds nothing.
#   bench/firmware/run.sh <build dir> [runs]
set -eu
BUILD=$(cd "${1:?usage: run.sh <build dir> [runs]}" && pwd)
RUNS=${2:-3}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if "$ROOT/scripts/can-run-32bit"; then
    WIN_BIN=$BUILD/win/bin
    export WINEARCH=win32
    export WINEPREFIX=${WINEPREFIX:-$BUILD/wineprefix32}
else
    WIN_BIN=$BUILD/win64/bin
    export WINEARCH=win64
    export WINEPREFIX=${WINEPREFIX:-$BUILD/wineprefix64}
    bash "$ROOT/scripts/wine-shim" "$BUILD/wine-shim"
    export PATH="$BUILD/wine-shim:$PATH"
    echo "note: this machine cannot execute 32-bit code; measuring the 64-bit build"
fi
if [ ! -f "$WIN_BIN/flashwell_ack_bench.exe" ]; then
    echo "run.sh: $WIN_BIN/flashwell_ack_bench.exe is missing (build target flashwell_ack_bench)" >&2
    exit 1
fi

WORK=$(mktemp -d)
XVFB_PID=
cleanup() {
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
for n in $(seq 161 200); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
        XVFB_PID=$!
        export DISPLAY=":$n"
        break
    fi
done
for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break
    sleep 0.1
done
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "preparing the Wine prefix $WINEPREFIX (once) ..." >&2
    wine wineboot.exe -i >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
fi

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for run in $(seq 1 "$RUNS"); do
    # The trace lines go to a file, as a console's output would be kept.
    (cd "$WORK" && wine "$WIN_BIN/flashwell_ack_bench.exe" > "$WORK/trace.txt" 2> "$WORK/result.txt") ||
        { cat "$WORK/result.txt"; exit 1; }
    tr -d '\r' < "$WORK/result.txt" | sed "s/^/run $run: /"
done
echo "goal: at most 200 us of the program's own (CPU) time per acknowledgement"
