#!/usr/bin/env bash
# VexitraService (native) on the simulated frame library: start-up lines,
# TUIO bundles on loopback, single instance, missing library.
set -u

SERVICE="$NATIVE_BIN/VexitraService"
LIBRARY="$NATIVE_BIN/VexitraLib.so"
[ -x "$SERVICE" ] && [ -f "$LIBRARY" ] || { echo "native VexitraService or VexitraLib.so not built"; exit 77; }
command -v oscdump >/dev/null || { echo "oscdump (liblo-tools) missing"; exit 77; }

PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "--- service output"; cat "$TEST_TMP/service.log" 2>/dev/null; echo "--- oscdump"; cat "$TEST_TMP/osc.log" 2>/dev/null; exit 1; }

free_udp_port() {
    python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# wait_for FILE PATTERN SECONDS: true once an extended regex matches a line.
wait_for() {
    local deadline=$((SECONDS + $3))
    while [ "$SECONDS" -lt "$deadline" ]; do
        grep -qE -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

PORT=$(free_udp_port)
cat >"$TEST_TMP/sim.txt" <<SIM
frame name="Panel/Rev2" ver=2.10 type=0 usb=7 vid=0x1FF7 pid=0x0013 xcells=150 ycells=90 xmodule=16 ymodule=16
host usb=7 display=1 tuio=1 mouse=0 rotation=0 resx=1920 resy=1080 originx=0 originy=0 port=$PORT address=127.0.0.1
touch at=1500 port=$PORT id=1 type=2 x=0.5 y=0.5 begin=1 commit=1
touch at=1600 port=$PORT id=1 type=3 x=0.625 y=0.25 begin=1 commit=1
touch at=1700 port=$PORT id=1 type=1 x=0.625 y=0.25 begin=1 commit=1
SIM

oscdump -L "$PORT" >"$TEST_TMP/osc.log" 2>&1 &
PIDS+=($!)
sleep 0.3

cd "$TEST_TMP" || exit 1
VEXITRA_SIM="$TEST_TMP/sim.txt" VEXITRA_SIM_HOME="$TEST_TMP" "$SERVICE" >"$TEST_TMP/service.log" 2>&1 &
SERVICE_PID=$!
PIDS+=("$SERVICE_PID")

wait_for "$TEST_TMP/service.log" "^tuio_server start 127\.0\.0\.1 $PORT\$" 10 || fail "no publisher start line"
wait_for "$TEST_TMP/osc.log" "fseq.* 2\$" 10 || fail "the touch frames did not arrive"

grep -qxF "LoadDLL():: Load VexitraLib.so." "$TEST_TMP/service.log" || fail "load line"
grep -qxF "[Service] link_Device_count = 1 " "$TEST_TMP/service.log" || fail "device count line"
# Creation bundles, then: down (alive 1), move (set 1 at 0.625 0.25), up (alive empty).
grep -E '/tuio/2Dcur .*"alive"$' "$TEST_TMP/osc.log" >/dev/null || fail "no empty cursor alive"
grep -E '/tuio/2Dobj .*"alive"$' "$TEST_TMP/osc.log" >/dev/null || fail "no object creation bundle"
grep -E '/tuio/2Dcur .*"fseq" -1$' "$TEST_TMP/osc.log" >/dev/null || fail "no fseq -1 at creation"
grep -E '/tuio/2Dcur .*"alive" 1$' "$TEST_TMP/osc.log" >/dev/null || fail "no alive with session 1"
grep -E '/tuio/2Dcur .*"set" 1 0\.625.* 0\.25' "$TEST_TMP/osc.log" >/dev/null || fail "no set for session 1"
grep -E '/tuio/2Dcur .*"fseq" 0$' "$TEST_TMP/osc.log" >/dev/null || fail "no fseq 0"

# A second instance leaves at once with exit code 1 and says nothing.
VEXITRA_SIM="$TEST_TMP/sim.txt" VEXITRA_SIM_HOME="$TEST_TMP" timeout 10 "$SERVICE" >"$TEST_TMP/second.log" 2>&1
rc=$?
[ "$rc" -eq 1 ] || fail "second instance exit code $rc"
[ ! -s "$TEST_TMP/second.log" ] || fail "second instance printed: $(cat "$TEST_TMP/second.log")"
kill -0 "$SERVICE_PID" 2>/dev/null || fail "first instance died"

kill "$SERVICE_PID"
wait "$SERVICE_PID" 2>/dev/null

# Without the library beside it (and nowhere else), the service names the file and exits 1.
mkdir -p "$TEST_TMP/nolib"
cp "$SERVICE" "$TEST_TMP/nolib/"
out=$(cd "$TEST_TMP/nolib" && env -u LD_LIBRARY_PATH timeout 10 ./VexitraService 2>&1)
rc=$?
[ "$rc" -eq 1 ] || fail "missing library: exit code $rc"
[ "$out" = "LoadLibrary error: VexitraLib.so" ] || fail "missing library printed: $out"

echo "service native: ok"
