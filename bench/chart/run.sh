#!/usr/bin/env bash
# The chart's repaint rate: chart_gdi_bench of the Windows build under Wine,
# on an Xvfb display of its own (the 64-bit build where this machine cannot
# execute 32-bit code), then the native figure of the chart alone when the
# native build has it. Builds nothing.
#   bench/chart/run.sh <build dir> [seconds per style]
# <build dir> holds win/, win64/ and native/ as scripts/build makes them.
set -eu
BUILD=$(cd "${1:?usage: run.sh <build dir> [seconds per style]}" && pwd)
SECONDS_EACH=${2:-3}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
GOAL=120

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
if [ ! -f "$WIN_BIN/chart_gdi_bench.exe" ]; then
    echo "run.sh: $WIN_BIN/chart_gdi_bench.exe is missing (build target chart_gdi_bench)" >&2
    exit 1
fi

WORK=$(mktemp -d)
XVFB_PID=
cleanup() {
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
for n in $(seq 121 160); do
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
    echo "preparing the Wine prefix (once) ..."
    timeout 300 wine wineboot.exe -i >"$WORK/wineboot.log" 2>&1 || true
    wineserver -w 2>/dev/null || true
fi

timeout 120 wine "$WIN_BIN/chart_gdi_bench.exe" "$SECONDS_EACH" | tr -d '\r' | tee "$WORK/gdi.txt"
worst=$(awk '/repaints\/s/ && !/off-screen/ { for (i = 1; i < NF; ++i) if ($(i+1) == "repaints/s") { v = $i; break }
                               if (min == "" || v < min) min = v } END { print min }' "$WORK/gdi.txt")
if [ -n "$worst" ]; then
    awk -v w="$worst" -v g="$GOAL" 'BEGIN {
        printf "slowest style: %.1f repaints/s (goal: at least %d) %s\n", w, g, (w >= g ? "met" : "NOT MET") }'
fi
# The window figure is wall-clock time: on a busy machine it shows the
# share of the processor the program got; the per-CPU-second figure shows
# what a repaint costs the program itself.
echo "load average while measuring: $(cut -d" " -f1-3 /proc/loadavg) on $(nproc) cores"

if [ -x "$BUILD/native/bin/chart_native_bench" ]; then
    echo
    echo "the chart alone, drawing onto a canvas that only counts (native):"
    "$BUILD/native/bin/chart_native_bench" --benchmark_min_time=0.5
fi
