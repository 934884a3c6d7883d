#!/usr/bin/env bash
# VexitraService (native) with --tuio-version both: a frame plugged in while
# the service runs, whose TUIO port is another frame's 2.0 port, takes that
# port over. A real TUIO 2.0 client there sees the first frame's held finger
# go (an empty frame) and then nothing more of it, whatever the finger does;
# the first frame's 1.1 port goes on; the console tells it once.
set -u

. "$SOURCE_DIR/tests/e2e/lib_service.sh"
native_service
need_oscdump
. "$SOURCE_DIR/tests/e2e/tuio2/lib.sh"
. "$SOURCE_DIR/tests/e2e/tuio2/port_yield.sh"
tuio2_requirements
port_yield_prepare

cd "$TEST_TMP" || exit 1
export XDG_RUNTIME_DIR="$TEST_TMP"
VEXITRA_SIM="$TEST_TMP/sim.txt" VEXITRA_SIM_HOME="$TEST_TMP" "$SERVICE" --tuio-version both --websocket \
    >"$TEST_TMP/service.log" 2>&1 &
PIDS+=($!)
port_yield_check 20

echo "service tuio2 port yield native: ok"
