#!/usr/bin/env bash
# VexitraService.exe with the simulated VexitraLib.dll under Wine: start-up
# lines, TUIO bundles on loopback, single instance, missing library.
set -u

[ -f "$WIN_BIN/VexitraService.exe" ] && [ -f "$WIN_BIN/VexitraLib.dll" ] || { echo "Windows VexitraService.exe or VexitraLib.dll not built"; exit 77; }
command -v wine >/dev/null || { echo "wine missing"; exit 77; }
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

wait_for() {
    local deadline=$((SECONDS + $3))
    while [ "$SECONDS" -lt "$deadline" ]; do
        [ -f "$1" ] && tr -d '\r' <"$1" | grep -qE -- "$2" && return 0
        sleep 0.2
    done
    return 1
}

# Console output under Wine may carry CR LF line ends.
has_line() { tr -d '\r' <"$1" | grep -qxF -- "$2"; }

cp "$WIN_BIN/VexitraService.exe" "$WIN_BIN/VexitraLib.dll" "$TEST_TMP/"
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
export VEXITRA_SIM=sim.txt VEXITRA_SIM_HOME=.
wine VexitraService.exe >"$TEST_TMP/service.log" 2>"$TEST_TMP/service.err" &
SERVICE_PID=$!
PIDS+=("$SERVICE_PID")

wait_for "$TEST_TMP/service.log" "^tuio_server start 127\.0\.0\.1 $PORT\$" 60 || fail "no publisher start line"
wait_for "$TEST_TMP/osc.log" "fseq.* 2\$" 20 || fail "the touch frames did not arrive"

has_line "$TEST_TMP/service.log" "LoadDLL():: Load VexitraLib.dll." || fail "load line"
has_line "$TEST_TMP/service.log" "[Service] link_Device_count = 1 " || fail "device count line"
grep -E '/tuio/2Dcur .*"fseq" -1$' "$TEST_TMP/osc.log" >/dev/null || fail "no fseq -1 at creation"
grep -E '/tuio/2Dobj .*"alive"$' "$TEST_TMP/osc.log" >/dev/null || fail "no object creation bundle"
grep -E '/tuio/2Dcur .*"alive" 1$' "$TEST_TMP/osc.log" >/dev/null || fail "no alive with session 1"
grep -E '/tuio/2Dcur .*"set" 1 0\.625.* 0\.25' "$TEST_TMP/osc.log" >/dev/null || fail "no set for session 1"
grep -E '/tuio/2Dcur .*"fseq" 0$' "$TEST_TMP/osc.log" >/dev/null || fail "no fseq 0"

# The named mutex keeps a second instance out: exit code 1, no output.
timeout 60 wine VexitraService.exe >"$TEST_TMP/second.log" 2>/dev/null
rc=$?
[ "$rc" -eq 1 ] || fail "second instance exit code $rc"
[ -z "$(tr -d '\r\n' <"$TEST_TMP/second.log")" ] || fail "second instance printed: $(cat "$TEST_TMP/second.log")"
kill -0 "$SERVICE_PID" 2>/dev/null || fail "first instance died"

kill "$SERVICE_PID"
wait "$SERVICE_PID" 2>/dev/null
sleep 1

mkdir -p "$TEST_TMP/nolib"
cp "$WIN_BIN/VexitraService.exe" "$TEST_TMP/nolib/"
(cd "$TEST_TMP/nolib" && timeout 60 wine VexitraService.exe >"$TEST_TMP/nolib.log" 2>/dev/null)
rc=$?
out=$(tr -d '\r' <"$TEST_TMP/nolib.log")
[ "$rc" -eq 1 ] || fail "missing library: exit code $rc"
[ "$out" = "LoadLibrary error: VexitraLib.dll" ] || fail "missing library printed: $out"

echo "service wine: ok"
