#!/usr/bin/env bash
# Two frames numbered 1 and 2 on the simulated library, as a new user's first
# script has them: the service, which asks for each frame's host record by
# its position, serves both frames' TUIO ports, and each frame's touch goes
# out on its own port. A record stored for frame 2 by a process that asks by
# usb number (as the controller does) is frame 2's, and the service serves
# it on its next start.
set -u

SERVICE="$NATIVE_BIN/VexitraService"
LIBRARY="$NATIVE_BIN/VexitraLib.so"
[ -x "$SERVICE" ] && [ -f "$LIBRARY" ] || { echo "SKIP: native VexitraService or VexitraLib.so not built"; exit 77; }
command -v oscdump >/dev/null || { echo "SKIP: oscdump (liblo-tools) missing"; exit 77; }
command -v python3 >/dev/null || { echo "SKIP: python3 missing"; exit 77; }

. "$SOURCE_DIR/tests/e2e/lib_service.sh"

PORT1=$(free_udp_port)
PORT2=$(free_udp_port)
PORT3=$(free_udp_port)
cat >"$TEST_TMP/sim.txt" <<SIM
frame name="First" usb=1
host usb=1 tuio=1 port=$PORT1 address=127.0.0.1
frame name="Second" usb=2
host usb=2 tuio=1 port=$PORT2 address=127.0.0.1
touch at=1000 usb=1 id=11 type=2 x=0.25 y=0.25
touch at=1000 usb=2 id=22 type=2 x=0.75 y=0.75
loop ms=500
SIM
export VEXITRA_SIM="$TEST_TMP/sim.txt" VEXITRA_SIM_HOME="$TEST_TMP" XDG_RUNTIME_DIR="$TEST_TMP"

# run_service NAME PORT...: starts the service with oscdump on each port and
# waits for a publisher on each; the service's console goes to
# $TEST_TMP/service.log, kept as NAME.log once the run is stopped.
run_service() {
    local name=$1 port
    shift
    RUN_PIDS=()
    for port in "$@"; do
        oscdump -L "$port" >"$TEST_TMP/$name-$port.osc" 2>&1 &
        RUN_PIDS+=($!)
    done
    sleep 0.3
    RUN_NAME=$name
    (cd "$TEST_TMP" && exec "$SERVICE") >"$TEST_TMP/service.log" 2>&1 &
    RUN_PIDS+=($!)
    PIDS+=("${RUN_PIDS[@]}")
    for port in "$@"; do
        wait_for "$TEST_TMP/service.log" "^tuio_server start 127\.0\.0\.1 $port\$" 10 ||
            fail "$name: no publisher for port $port"
    done
}
# stop_run: ends the service and the receivers of the last run_service.
stop_run() {
    local pid
    for pid in "${RUN_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${RUN_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
    mv "$TEST_TMP/service.log" "$TEST_TMP/$RUN_NAME.log"
}
# has_touch NAME PORT X: a set of a cursor at x = X arrived on the port.
has_touch() {
    wait_for "$TEST_TMP/$1-$2.osc" "/tuio/2Dcur .*\"set\" [0-9]+ $3" 10
}

run_service first "$PORT1" "$PORT2"
has_touch first "$PORT1" "0\.25" || fail "frame 1's touch not on its port $PORT1"
has_touch first "$PORT2" "0\.75" || fail "frame 2's touch not on its port $PORT2"
grep -q '0\.75' "$TEST_TMP/first-$PORT1.osc" && fail "frame 2's touch on frame 1's port"
grep -q '0\.25' "$TEST_TMP/first-$PORT2.osc" && fail "frame 1's touch on frame 2's port"
stop_run

# As the controller does: enumerate, then store by usb number.
python3 - "$LIBRARY" "$PORT3" <<'PY' || fail "storing frame 2's record"
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
port = int(sys.argv[2])
name, ver = ctypes.create_string_buffer(128), ctypes.create_string_buffer(128)
kind, usb = ctypes.c_int(), ctypes.c_int()
assert lib.getDeviceinfo(1, name, ver, ctypes.byref(kind), ctypes.byref(usb)) == 1
assert (name.value, usb.value) == (b"Second", 2), (name.value, usb.value)
record = (ctypes.c_ubyte * 96)()
assert lib.getHostConfig(2, record) == 1
assert record[12] | (record[13] << 8) != port
record[12], record[13] = port & 255, port >> 8
assert lib.setHostConfig(2, record) == 1
PY

run_service second "$PORT1" "$PORT3"
has_touch second "$PORT3" "0\.75" || fail "frame 2's touch not on its stored port $PORT3"
has_touch second "$PORT1" "0\.25" || fail "frame 1's touch not on its port $PORT1"
grep -q "start 127\.0\.0\.1 $PORT2\$" "$TEST_TMP/service.log" && fail "frame 2's old port still served"
stop_run
echo "PASS"
