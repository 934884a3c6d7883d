#!/usr/bin/env bash
# Idle CPU share of the Windows VexitraService.exe under Wine: runs it with
# the simulated VexitraLib.dll, one frame and no touches, and reads the CPU
# time of its Wine process (and, apart, of the Wine server) from /proc over a
# window.
# Usage: idle_cpu_wine.sh <bin dir with VexitraService.exe and VexitraLib.dll> [seconds]
# WINEPREFIX is used when set; otherwise a prefix of its own beside the bin
# dir (<build>/wineprefix-bench), made on first use.
set -eu
BIN=$(cd "$1" && pwd)
WINDOW=${2:-10}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d)
SERVICE_PID=
cleanup() {
    [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=${WINEPREFIX:-$(cd "$BIN/../.." && pwd)/wineprefix-bench}
if ! "$ROOT/scripts/can-run-32bit"; then
    # The 64-bit build under 64-bit Wine, as the end-to-end tests run it.
    export WINEARCH=win64
    bash "$ROOT/scripts/wine-shim" "$WORK/shim"
    export PATH="$WORK/shim:$PATH"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "preparing the Wine prefix $WINEPREFIX (once) ..." >&2
    wine wineboot.exe -i >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
fi

cp "$BIN/VexitraService.exe" "$BIN/VexitraLib.dll" "$WORK/"
cat >"$WORK/sim.txt" <<'SIM'
frame name="Panel/Rev2" ver=2.10 type=0 usb=7
host usb=7 display=1 tuio=1 mouse=0 port=39337 address=127.0.0.1
SIM
cd "$WORK"
VEXITRA_SIM=sim.txt VEXITRA_SIM_HOME=. wine VexitraService.exe >"$WORK/out.log" 2>&1 &
SERVICE_PID=$!
# Past Wine's start and the service's start-up second.
for _ in $(seq 1 300); do
    tr -d '\r' <"$WORK/out.log" 2>/dev/null | grep -q '^tuio_server start' && break
    sleep 0.1
done
tr -d '\r' <"$WORK/out.log" | grep -q '^tuio_server start' || { echo "the service did not start:"; cat "$WORK/out.log"; exit 1; }
sleep 1
grep -aq VexitraService "/proc/$SERVICE_PID/cmdline" || { echo "process $SERVICE_PID is not the service"; exit 1; }

# The Wine server of this prefix: it works in a directory that Wine names
# after the prefix's device and inode ("server-<dev>-<inode>", in hex).
SERVER_DIR=server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")
SERVER_PID=
for pid in $(pgrep -x wineserver64 || true) $(pgrep -x wineserver || true); do
    [ "$(basename "$(readlink "/proc/$pid/cwd" 2>/dev/null)")" = "$SERVER_DIR" ] && SERVER_PID=$pid
done

# CPU time in nanoseconds, summed over a process's threads (the scheduler's
# own account; the tick counts of /proc/PID/stat only resolve 10 ms).
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ n += $1 } END { printf "%.0f\n", n }'; }
t0=$(cpu_ns "$SERVICE_PID"); s0=$(date +%s.%N)
[ -n "$SERVER_PID" ] && w0=$(cpu_ns "$SERVER_PID")
sleep "$WINDOW"
t1=$(cpu_ns "$SERVICE_PID"); s1=$(date +%s.%N)
[ -n "$SERVER_PID" ] && w1=$(cpu_ns "$SERVER_PID")
awk -v a="$t0" -v b="$t1" -v s="$s0" -v e="$s1" \
    'BEGIN { printf "idle CPU share of VexitraService.exe under Wine: %.3f%% of one core over %.1f s (CPU time %.1f ms)\n", 100 * (b - a) / 1e9 / (e - s), e - s, (b - a) / 1e6 }'
if [ -n "$SERVER_PID" ]; then
    awk -v a="$w0" -v b="$w1" -v s="$s0" -v e="$s1" \
        'BEGIN { printf "  its Wine server meanwhile: %.3f%% of one core\n", 100 * (b - a) / 1e9 / (e - s) }'
fi
