#!/usr/bin/env bash
# Idle CPU share of VexitraService: runs it on the simulated library with one
# frame and no touches, and reads its CPU time and its threads' wake-ups
# (voluntary context switches) from /proc over a window. The service reads
# its frames again every 2 s; given a second bin dir (an earlier build, say
# of the commit before the service followed device changes), that build is
# measured the same way right after, for a figure of the same run to compare.
# Usage: idle_cpu.sh <bin dir with VexitraService and VexitraLib.so> [seconds] [baseline bin dir]
set -eu
BIN=$(cd "$1" && pwd)  # the service runs from a scratch directory
WINDOW=${2:-10}
BASELINE=${3:-}
WORK=$(mktemp -d)
SERVICE_PID=
cleanup() { [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

cat >"$WORK/sim.txt" <<'SIM'
frame name="Panel/Rev2" ver=2.10 type=0 usb=7
host usb=7 display=1 tuio=1 mouse=0 port=39335 address=127.0.0.1
SIM

# CPU time in nanoseconds, summed over the threads (the scheduler's own
# account; the tick counts of /proc/PID/stat only resolve 10 ms).
cpu_ns() { cat /proc/"$SERVICE_PID"/task/*/schedstat | awk '{ n += $1 } END { printf "%.0f\n", n }'; }
wakeups() { cat /proc/"$SERVICE_PID"/task/*/status | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }

# measure BIN LABEL
measure() {
    (cd "$WORK" && VEXITRA_SIM="$WORK/sim.txt" VEXITRA_SIM_HOME="$WORK" DISPLAY= exec "$1/VexitraService" >"$WORK/out.log" 2>&1) &
    SERVICE_PID=$!
    sleep 2  # past the start-up second
    local t0 w0 s0 t1 w1 s1
    t0=$(cpu_ns); w0=$(wakeups); s0=$(date +%s.%N)
    sleep "$WINDOW"
    t1=$(cpu_ns); w1=$(wakeups); s1=$(date +%s.%N)
    kill "$SERVICE_PID" 2>/dev/null
    wait "$SERVICE_PID" 2>/dev/null || true
    SERVICE_PID=
    awk -v a="$t0" -v b="$t1" -v s="$s0" -v e="$s1" -v w="$((w1 - w0))" -v label="$2" \
        'BEGIN { printf "%s: %.3f%% of one core over %.1f s (CPU time %.1f ms, %d wake-ups)\n", label, 100 * (b - a) / 1e9 / (e - s), e - s, (b - a) / 1e6, w }'
}

measure "$BIN" "idle CPU share of VexitraService"
if [ -n "$BASELINE" ]; then
    measure "$(cd "$BASELINE" && pwd)" "idle CPU share of the baseline build"
fi
