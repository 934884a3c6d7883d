#!/usr/bin/env bash
# VexitraService --websocket (native): the command line; a real browser
# (headless Chromium, the osc package's browser build) and a Python client
# record every bundle of taps, a drag, a held finger, a 40-finger hand and a
# flood, byte for byte the same as the UDP copy; a client that connects while
# a finger is held sees it at once; a client that stops reading loses bundles
# and is closed while the others go on; a port taken by another program is
# reported and the rest goes on; a plain HTTP request gets 400.
set -u

. "$SOURCE_DIR/tests/e2e/lib_service.sh"
native_service
. "$SOURCE_DIR/tests/e2e/lib_websocket.sh"
websocket_prerequisites

start_native() {
    VEXITRA_SIM="$TEST_TMP/sim.txt" VEXITRA_SIM_HOME="$TEST_TMP" "$SERVICE" "$@" >"$TEST_TMP/service.log" 2>&1 &
    SERVICE_PID=$!
    PIDS+=("$SERVICE_PID")
}

check_command_line "$SERVICE"
run_websocket_scenario start_native 10
echo "service websocket native: ok"
