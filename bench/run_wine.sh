#!/usr/bin/env bash
# The touch-path benchmarks of a Windows build, run under Wine: callback-to-
# arrival latency (also with the frames read again while touches come, and
# for the TUIO 2.0 and copied streams), the load taken without a drop, the
# idle CPU share of VexitraService.exe and the cost of one re-reading of the
# frames. Builds nothing.
# Usage: bench/run_wine.sh <Windows bin dir> (build/win64/bin where this
# machine cannot run 32-bit code, else build/win/bin)
# WINEPREFIX is used when set; otherwise <build>/wineprefix-bench.
set -eu
BIN=$(cd "${1:?usage: run_wine.sh <Windows bin dir>}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
SHIM=$(mktemp -d)
trap 'rm -rf "$SHIM"' EXIT

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=${WINEPREFIX:-$(cd "$BIN/../.." && pwd)/wineprefix-bench}
if ! "$ROOT/scripts/can-run-32bit"; then
    export WINEARCH=win64
    bash "$ROOT/scripts/wine-shim" "$SHIM"
    export PATH="$SHIM:$PATH"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "preparing the Wine prefix $WINEPREFIX (once) ..." >&2
    wine wineboot.exe -i >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
fi

echo "Windows build under Wine ($(wine --version 2>/dev/null || echo wine)): $BIN"
(cd "$BIN" && wine tuio_latency_bench.exe) | tr -d '\r'
echo
(cd "$BIN" && wine tuio_burst_bench.exe) | tr -d '\r'
echo
(cd "$BIN" && wine tuio_streams_latency_bench.exe) | tr -d '\r'
echo
bash "$HERE/idle_cpu_wine.sh" "$BIN" 10
echo
bash "$HERE/reread.sh" "$BIN" wine
