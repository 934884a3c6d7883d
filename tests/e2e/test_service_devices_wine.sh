#!/usr/bin/env bash
# VexitraService.exe with the simulated VexitraLib.dll under Wine follows a
# frame that attaches after start-up, moves to another TUIO port and
# detaches, without a restart. Its device notices reach it through its
# message-only window.
set -u

. "$SOURCE_DIR/tests/e2e/lib_service.sh"
windows_service
need_oscdump
[ -f "$NATIVE_BIN/VexitraLib.so" ] || { echo "native VexitraLib.so not built"; exit 77; }
. "$SOURCE_DIR/tests/e2e/lib_service_devices.sh"

cp "$WIN_BIN/VexitraService.exe" "$WIN_BIN/VexitraLib.dll" "$TEST_TMP/"
pick_ports
# Wine starts slowly and its first datagrams take a while: more room before the detach.
write_devices_script "$TEST_TMP/sim.txt" "$PORT1" 16000
start_oscdump_as osc1 "$PORT1"
start_oscdump_as osc2 "$PORT2"
sleep 0.3

start_wine() {
    (cd "$TEST_TMP" && VEXITRA_SIM=sim.txt VEXITRA_SIM_HOME=. exec wine VexitraService.exe) \
        >"$TEST_TMP/service.log" 2>"$TEST_TMP/service.err" &
    PIDS+=($!)
}
# The store is one file, "Vexitra.ini" in the service's directory, whichever
# build of the library writes it.
WAIT_SECONDS=60 run_device_changes start_wine "$TEST_TMP"

echo "service devices wine: ok"
