#!/bin/bash
# The chart's Windows side, in a real window under Wine: its window class as
# the dialog template needs it, a chart window subclassed and painted (plot
# colour on the frame, the class background in the strip the chart leaves),
# the canvas's stamped markers equal to GDI's own ellipses, and charts drawn
# through the canvas's DIB buffers (shapes painted into their own pixels)
# equal to charts drawn by plain GDI, pixel for pixel, in both styles and
# several window sizes. chart_gdi_bench --check does the looking.

if [ ! -f "$WIN_BIN/chart_gdi_bench.exe" ]; then
    echo "SKIP: $WIN_BIN/chart_gdi_bench.exe not built"
    exit 77
fi

output=$(timeout 120 "${WINE:-wine}" "$WIN_BIN/chart_gdi_bench.exe" --check 2>"$TEST_TMP/check.err")
rc=$?
output=${output//$'\r'/}
printf '%s\n' "$output"
if [ $rc -ne 0 ]; then
    echo "FAIL: chart_gdi_bench --check exited with $rc" >&2
    tail -n 20 "$TEST_TMP/check.err" >&2
    exit 1
fi
if ! grep -q "^ok: plot background painted" <<<"$output"; then
    echo "FAIL: the check did not reach the painted window" >&2
    exit 1
fi
echo "PASS"
