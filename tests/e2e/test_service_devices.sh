#!/usr/bin/env bash
# VexitraService (native) follows a frame that attaches after start-up, moves
# to another TUIO port and detaches, without a restart.
set -u

. "$SOURCE_DIR/tests/e2e/lib_service.sh"
native_service
need_oscdump
. "$SOURCE_DIR/tests/e2e/lib_service_devices.sh"

pick_ports
write_devices_script "$TEST_TMP/sim.txt" "$PORT1" 11000
start_oscdump_as osc1 "$PORT1"
start_oscdump_as osc2 "$PORT2"
sleep 0.3

start_native() {
    (cd "$TEST_TMP" && VEXITRA_SIM="$TEST_TMP/sim.txt" VEXITRA_SIM_HOME="$TEST_TMP" exec "$SERVICE") \
        >"$TEST_TMP/service.log" 2>&1 &
    PIDS+=($!)
}
run_device_changes start_native "$TEST_TMP"

echo "service devices native: ok"
