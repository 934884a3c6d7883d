#!/usr/bin/env bash
# VexitraService --websocket (native): a port whose frame detaches, and then
# the whole service ended with Ctrl+C (SIGINT) and, in a second run, with
# SIGTERM, leave nothing alive at a TUIO client and five WebSocket clients
# per port; the held mouse button is released; the exit code is 0.
set -u

. "$SOURCE_DIR/tests/e2e/lib_service.sh"
native_service
. "$SOURCE_DIR/tests/e2e/lib_websocket.sh"
. "$SOURCE_DIR/tests/e2e/lib_service_devices.sh"
"$WS_PY" -c 'import websockets' 2>/dev/null || { echo "python3-websockets missing (scripts/setup)"; exit 77; }

start_native() {
    (cd "$TEST_TMP" && VEXITRA_SIM="$TEST_TMP/sim.txt" VEXITRA_SIM_HOME="$TEST_TMP" exec "$SERVICE" --websocket) \
        >"$TEST_TMP/service.log" 2>&1 &
    SERVICE_PID=$!
    PIDS+=("$SERVICE_PID")
}

base=$TEST_TMP
for signal in INT TERM; do
    TEST_TMP="$base/$signal"
    mkdir -p "$TEST_TMP"
    pick_ports
    write_goodbye_script "$TEST_TMP/sim.txt" "$PORT1" "$PORT2" 4000
    end_native() { kill -"$signal" "$SERVICE_PID"; }
    run_goodbyes start_native end_native
    has_line "$TEST_TMP/service.log" "[Service] ending (SIG$signal)" || fail "no line for SIG$signal"
done

echo "service end native: ok"
