#!/usr/bin/env bash
# The chart's repaint rate: chart_gdi_bench of the Windows build under Wine,
# on an Xvfb display of its own (the 64-bit build where this machine cannot
# execute 32-bit code), then the native figure of the chart alone when the
# native build has it. Each style's cost is also given as a multiple of the
# floor measured in the same run (one chart-sized bitmap copied to a window
# under Wine, in memory natively). Goals: at least 200 repaints a second (5
# times two charts at 20 dumps a second) and at most 10 times the floor.
# Builds nothing.
#   bench/chart/run.sh <build dir> [seconds per style]
# <build dir> holds win/, win64/ and native/ as scripts/build makes them.
set -eu
BUILD=$(cd "${1:?usage: run.sh <build dir> [seconds per style]}" && pwd)
SECONDS_EACH=${2:-3}
GOAL=200
FLOOR_GOAL=10

. "$(dirname "$0")/../lib_wine.sh"
wine_bench_setup "$BUILD" chart_gdi_bench.exe 121

timeout 120 wine "$WIN_BIN/chart_gdi_bench.exe" "$SECONDS_EACH" | tr -d '\r' | tee "$WORK/gdi.txt"
worst=$(awk '/repaints\/s/ && !/off-screen/ { for (i = 1; i < NF; ++i) if ($(i+1) == "repaints/s") { v = $i; break }
                               if (min == "" || v < min) min = v } END { print min }' "$WORK/gdi.txt")
if [ -n "$worst" ]; then
    awk -v w="$worst" -v g="$GOAL" 'BEGIN {
        printf "slowest style: %.1f repaints/s (goal: at least %d) %s\n", w, g, (w >= g ? "met" : "NOT MET") }'
fi
dearest=$(awk '$1 == "cost" { if (max == "" || $2 > max) max = $2 } END { print max }' "$WORK/gdi.txt")
if [ -n "$dearest" ]; then
    awk -v w="$dearest" -v g="$FLOOR_GOAL" 'BEGIN {
        printf "dearest style: %.2f x the floor (goal: at most %d) %s\n", w, g, (w <= g ? "met" : "NOT MET") }'
fi
# The window figure is wall-clock time: on a busy machine it shows the
# share of the processor the program got; the per-CPU-second figure shows
# what a repaint costs the program itself.
echo "load average while measuring: $(cut -d" " -f1-3 /proc/loadavg) on $(nproc) cores"

if [ -x "$BUILD/native/bin/chart_native_bench" ]; then
    echo
    echo "the chart alone, drawing onto a canvas that only counts (native):"
    "$BUILD/native/bin/chart_native_bench" --benchmark_min_time=0.5 | tee "$WORK/native.txt"
    # CPU time of each style over the floor's (column 4: CPU time, 5: its unit).
    awk 'function ns(v, u) { return u == "us" ? v * 1000 : u == "ms" ? v * 1e6 : v }
         /^BM_FloorCopy/ { floor = ns($4, $5) }
         /^BM_ChartRepaint/ { name[++n] = ($1 ~ /\/1$/ ? "bars" : "lines with markers"); t[n] = ns($4, $5) }
         END { for (i = 1; i <= n; ++i) if (floor > 0)
                   printf "  %-20s %8.2f x the floor (one chart-sized copy in memory)\n", name[i], t[i] / floor }' \
        "$WORK/native.txt"
fi
