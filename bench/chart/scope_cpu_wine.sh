#!/usr/bin/env bash
# CPU share of the scope (Lumivane.exe) under Wine while a large frame
# streams dumps: the simulated library with one frame of 600 + 424 cells
# dumping every 20 ms, the frame selected (Ambient+IR, both charts live),
# then the CPU time of the scope's process, of its Wine server and of the X
# server read from /proc over a window. The charts' repaints are most of it.
# Builds nothing.
#   bench/chart/scope_cpu_wine.sh <build dir> [seconds] [xcells ycells dumpms]
# <build dir> holds win/ or win64/ as scripts/build makes them (Lumivane.exe,
# VexitraLib.dll, uidriver.exe, scope_floor.exe).
# Environment:
#   SCOPE_CPU_THREADS=1        CPU time of each of the scope's threads too
#   SCOPE_CPU_PROGRAM=floor    measures scope_floor.exe instead of the scope:
#                              the same dump stream, each dump a repaint
#                              request per chart, each paint bare
#                              (floor-copy: plus the final block copy)
#   SCOPE_CPU_LIBRARY=<dll>    this simulated library instead of the build's,
#                              so that two builds meet the same dump stream
#   SCOPE_CPU_REQUESTS=1       the Wine server traces its requests, and the
#                              requests per dump are printed by thread and
#                              by the message handled (the trace slows the
#                              server: this run's CPU figures are not
#                              comparable with others)
set -eu
BUILD=$(cd "${1:?usage: scope_cpu_wine.sh <build dir> [seconds] [xcells ycells dumpms]}" && pwd)
WINDOW=${2:-30}
XCELLS=${3:-600}
YCELLS=${4:-424}
DUMP_MS=${5:-20}

HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../lib_wine.sh"
case ${SCOPE_CPU_PROGRAM:-scope} in
    scope) PROGRAM=Lumivane.exe; PROGRAM_ARG= ;;
    floor) PROGRAM=scope_floor.exe; PROGRAM_ARG=bare ;;
    floor-copy) PROGRAM=scope_floor.exe; PROGRAM_ARG=copy ;;
    *) echo "scope_cpu_wine.sh: SCOPE_CPU_PROGRAM is scope, floor or floor-copy" >&2; exit 2 ;;
esac
wine_bench_setup "$BUILD" "$PROGRAM" 161
LIBRARY=${SCOPE_CPU_LIBRARY:-$WIN_BIN/VexitraLib.dll}
for needed in "$LIBRARY" "$WIN_BIN/uidriver.exe"; do
    [ -f "$needed" ] || { echo "scope_cpu_wine.sh: $needed is missing" >&2; exit 1; }
done

SCOPE_PID=
TRACER_PID=
trap '{ [ -n "$SCOPE_PID" ] && kill "$SCOPE_PID" 2>/dev/null; [ -n "$TRACER_PID" ] && kill "$TRACER_PID" 2>/dev/null; [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null; } || true; rm -rf "$WORK"' EXIT

cp "$WIN_BIN/$PROGRAM" "$WORK/"
cp "$LIBRARY" "$WORK/VexitraLib.dll"
cat >"$WORK/sim.txt" <<SIM
frame name="Wall/Rev3" ver=3.01 type=0 usb=9 xcells=$XCELLS ycells=$YCELLS xmodule=16 ymodule=16 dumpms=$DUMP_MS
SIM
mkdir -p "$WORK/home"
cd "$WORK"
SERVER_DIR=server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")
# The Wine server of this prefix, if one runs (its working directory is the
# prefix's server directory).
prefix_server() {
    local pid
    for pid in $(pgrep -x wineserver64 || true) $(pgrep -x wineserver || true); do
        [ "$(basename "$(readlink "/proc/$pid/cwd" 2>/dev/null)")" = "$SERVER_DIR" ] && echo "$pid"
    done
    return 0
}
if [ -n "${SCOPE_CPU_REQUESTS:-}" ]; then
    # A server started before the program, so that the program uses it, with
    # its trace going to a file. A server that already runs for the prefix
    # belongs to something else under Wine, which is left alone.
    wineserver -w 2>/dev/null || true
    if [ -n "$(prefix_server)" ]; then
        echo "scope_cpu_wine.sh: a Wine server runs for $WINEPREFIX already; the request trace needs one of its own" >&2
        exit 1
    fi
    wineserver -f -d2 2>"$WORK/server.trace" &
    TRACER_PID=$!
    for _ in $(seq 1 50); do [ -s "$WORK/server.trace" ] && break; sleep 0.1; done
fi
VEXITRA_SIM=sim.txt VEXITRA_SIM_HOME=home VEXITRA_SIM_LOG=calls.log wine "$PROGRAM" $PROGRAM_ARG >"$WORK/out.log" 2>&1 &
SCOPE_PID=$!
ui() { timeout 60 wine "$WIN_BIN/uidriver.exe" "$@" 2>/dev/null | tr -d '\r'; }
if [ "$PROGRAM" = Lumivane.exe ]; then
    ui wait "Vexitra Lumivane" 60000 >/dev/null || { echo "the scope did not start"; exit 1; }
    for _ in $(seq 1 100); do
        [ -n "$(ui rows "Vexitra Lumivane" 1037)" ] && break
        sleep 0.2
    done
    ui clickrow "Vexitra Lumivane" 1037 0 >/dev/null
fi
for _ in $(seq 1 300); do
    grep -q '^setDump 9 1' calls.log 2>/dev/null && break
    sleep 0.2
done
grep -q '^setDump 9 1' calls.log || { echo "the frame was not put into Ambient+IR"; exit 1; }
# Past the first dumps, the charts' first layout and the driver's own work.
sleep 3

SERVER_PID=$(prefix_server | tail -n 1)

# CPU time in nanoseconds, summed over a process's threads.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%.0f\n", n }'; }
share() { awk -v a="$1" -v b="$2" -v s="$3" -v e="$4" 'BEGIN { printf "%.1f", 100 * (b - a) / 1e9 / (e - s) }'; }
# The window thread is the process's first (its id is the process's): the
# charts, the dumps' handling and the dialog. The others are the simulated
# library's dump stream and Wine's own.
thread_ns() { awk '{ print $1 }' /proc/"$1"/task/"$1"/schedstat 2>/dev/null || echo 0; }
s0=$(date +%s.%N)
[ -n "$TRACER_PID" ] && trace0=$(stat -c %s "$WORK/server.trace")
u0=$(thread_ns "$SCOPE_PID")
t0=$(cpu_ns "$SCOPE_PID")
x0=$(cpu_ns "$XVFB_PID")
[ -n "$SERVER_PID" ] && w0=$(cpu_ns "$SERVER_PID")
load0=$(cut -d" " -f1-3 /proc/loadavg)
sleep "$WINDOW"
t1=$(cpu_ns "$SCOPE_PID")
u1=$(thread_ns "$SCOPE_PID")
x1=$(cpu_ns "$XVFB_PID")
[ -n "$SERVER_PID" ] && w1=$(cpu_ns "$SERVER_PID")
s1=$(date +%s.%N)
[ -n "$TRACER_PID" ] && trace1=$(stat -c %s "$WORK/server.trace")
if [ -n "${SCOPE_CPU_THREADS:-}" ]; then
    for t in /proc/"$SCOPE_PID"/task/*; do
        echo "  thread $(basename "$t") $(cat "$t/comm"): $(awk '{ printf "%.2f s", $1 / 1e9 }' "$t/schedstat")"
    done
fi
echo "$PROGRAM${PROGRAM_ARG:+ $PROGRAM_ARG} with a $XCELLS + $YCELLS cell frame dumping every $DUMP_MS ms, over $WINDOW s:"
echo "  $PROGRAM: $(share "$t0" "$t1" "$s0" "$s1")% of one core," \
    "its window thread $(share "$u0" "$u1" "$s0" "$s1")%"
[ -n "$SERVER_PID" ] && echo "  its Wine server: $(share "$w0" "$w1" "$s0" "$s1")% of one core"
echo "  the X server (Xvfb): $(share "$x0" "$x1" "$s0" "$s1")% of one core"
echo "load average before / after: $load0 / $(cut -d" " -f1-3 /proc/loadavg) on $(nproc) cores"
if [ -n "$TRACER_PID" ]; then
    echo "(the Wine server traced its requests in this run: the CPU figures above are not comparable)"
    tail -c +$((trace0 + 1)) "$WORK/server.trace" | head -c $((trace1 - trace0)) >"$WORK/window.trace"
    awk -f "$HERE/wine_requests.awk" "$WORK/window.trace" "$WORK/window.trace"
fi
