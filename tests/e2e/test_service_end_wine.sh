#!/usr/bin/env bash
# VexitraService.exe --websocket with the simulated VexitraLib.dll under
# Wine: a port whose frame detaches, and then the service ended with Ctrl+C
# (Wine turns the SIGINT of its process into the console's CTRL_C_EVENT),
# leave nothing alive at a TUIO client and five WebSocket clients per port;
# the held mouse button is released; the exit code is 0.
set -u

. "$SOURCE_DIR/tests/e2e/lib_ui.sh"
ui_begin --app VexitraService.exe VexitraLib.dll
# Its exit trap takes over from lib_ui.sh's: no window is started here.
. "$SOURCE_DIR/tests/e2e/lib_service.sh"
. "$SOURCE_DIR/tests/e2e/lib_websocket.sh"
. "$SOURCE_DIR/tests/e2e/lib_service_devices.sh"
"$WS_PY" -c 'import websockets' 2>/dev/null || { echo "python3-websockets missing (scripts/setup)"; exit 77; }

pick_ports
# Wine starts slowly: more room before the detach.
write_goodbye_script "$TEST_TMP/sim.txt" "$PORT1" "$PORT2" 8000

start_wine() {
    (cd "$APP" && VEXITRA_SIM=../sim.txt VEXITRA_SIM_HOME=.. exec wine VexitraService.exe --websocket) \
        >"$TEST_TMP/service.log" 2>"$TEST_TMP/service.err" &
    SERVICE_PID=$!
    PIDS+=("$SERVICE_PID")
}
end_wine() { kill -INT "$SERVICE_PID"; }
WAIT_SECONDS=60 run_goodbyes start_wine end_wine
has_line "$TEST_TMP/service.log" "[Service] ending (Ctrl+C)" || fail "no line for Ctrl+C"

echo "service end wine: ok"
