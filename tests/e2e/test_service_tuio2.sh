#!/usr/bin/env bash
# VexitraService (native) with --tuio-version both and two --tuio-copy
# addresses: a real TUIO 2.0 client sees each frame's touches with its
# dimension and source, the 1.1 port is as without options, and both copies
# receive the main streams byte for byte; with --tuio-version 2.0 the port
# carries TUIO 2.0 alone.
set -u

. "$SOURCE_DIR/tests/e2e/lib_service.sh"
native_service
. "$SOURCE_DIR/tests/e2e/tuio2/lib.sh"
tuio2_requirements
tuio2_prepare

cd "$TEST_TMP" || exit 1
# The instance lock of its own, so that a service run elsewhere on this
# machine does not keep this one out.
export XDG_RUNTIME_DIR="$TEST_TMP"
VEXITRA_SIM="$TEST_TMP/sim.txt" VEXITRA_SIM_HOME="$TEST_TMP" "$SERVICE" "${TUIO2_OPTIONS[@]}" \
    >"$TEST_TMP/service.log" 2>&1 &
SERVICE_PID=$!
PIDS+=("$SERVICE_PID")
wait_for "$TEST_TMP/service.log" "^tuio_server start 127\.0\.0\.1 $PORT1\$" 10 || fail "no publisher start line"
tuio2_check

start_native() {
    VEXITRA_SIM="$TEST_TMP/sim.txt" VEXITRA_SIM_HOME="$TEST_TMP" "$SERVICE" "$@" >"$TEST_TMP/service.log" 2>&1 &
    SERVICE_PID=$!
    PIDS+=("$SERVICE_PID")
}
tuio2_only_check start_native 10

echo "service tuio2 native: ok"
