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
GOAL=120

. "$(dirname "$0")/../lib_wine.sh"
wine_bench_setup "$BUILD" chart_gdi_bench.exe 121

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
