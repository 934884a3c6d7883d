#!/usr/bin/env bash
# VexitraService.exe --websocket under Wine: the same guard scenario as the
# native test (the page the service serves in headless Chromium, other
# sites and foreign host names refused, a program without Origin served, a
# ping flood, a slow reader and 200 silent connections), without /proc
# figures: the process there is Wine's.
set -u

. "$SOURCE_DIR/tests/e2e/lib_service.sh"
windows_service
. "$SOURCE_DIR/tests/e2e/lib_websocket.sh"
websocket_prerequisites

cp "$WIN_BIN/VexitraService.exe" "$WIN_BIN/VexitraLib.dll" "$TEST_TMP/"
cd "$TEST_TMP" || exit 1

start_wine() {
    VEXITRA_SIM=sim.txt VEXITRA_SIM_HOME=. wine VexitraService.exe "$@" >"$TEST_TMP/service.log" 2>"$TEST_TMP/service.err" &
    SERVICE_PID=$!
    PIDS+=("$SERVICE_PID")
}

run_websocket_guard_scenario start_wine 60
run_websocket_goodbye start_wine 60
echo "service websocket guard wine: ok"
