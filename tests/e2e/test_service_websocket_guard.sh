#!/usr/bin/env bash
# VexitraService --websocket (native): the page the service serves shows the
# simulated frame's fingers in headless Chromium (DOM and a screenshot); a
# page from another site and the page under a foreign host name are
# refused; a program without Origin is served; a ping flood, a slow reader
# and 200 silent connections leave the service's memory (from /proc) and
# descriptors where they were and the other client served; out of
# descriptors, the service rests between accepts rather than spin; five
# clients of a port whose frame is unplugged get its empty alive, then 1001.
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

run_websocket_guard_scenario start_native 10 proc
run_descriptor_exhaustion "$SERVICE"
run_websocket_goodbye start_native 10
echo "service websocket guard native: ok"
