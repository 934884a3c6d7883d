#!/usr/bin/env bash
# VexitraService.exe --websocket with the simulated VexitraLib.dll under
# Wine: the command line, and the same WebSocket scenario as the native
# test (browser and Python clients against the UDP copy, a held finger seen
# at once, a client that stops reading, a taken port, a plain request).
set -u

. "$SOURCE_DIR/tests/e2e/lib_service.sh"
windows_service
. "$SOURCE_DIR/tests/e2e/lib_websocket.sh"
websocket_prerequisites

cp "$WIN_BIN/VexitraService.exe" "$WIN_BIN/VexitraLib.dll" "$TEST_TMP/"
cd "$TEST_TMP" || exit 1

run_wine() { timeout 60 wine VexitraService.exe "$@"; }
start_wine() {
    VEXITRA_SIM=sim.txt VEXITRA_SIM_HOME=. wine VexitraService.exe "$@" >"$TEST_TMP/service.log" 2>"$TEST_TMP/service.err" &
    SERVICE_PID=$!
    PIDS+=("$SERVICE_PID")
}

check_command_line run_wine
run_websocket_scenario start_wine 60
echo "service websocket wine: ok"
