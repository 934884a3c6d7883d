#!/usr/bin/env bash
# VexitraService.exe under Wine with --tuio-version both and two
# --tuio-copy addresses: the checks of test_service_tuio2.sh.
set -u

. "$SOURCE_DIR/tests/e2e/lib_ui.sh"
ui_begin --app VexitraService.exe VexitraLib.dll
# Its exit trap takes over from lib_ui.sh's: no window is started here.
. "$SOURCE_DIR/tests/e2e/lib_service.sh"
. "$SOURCE_DIR/tests/e2e/tuio2/lib.sh"
tuio2_requirements
tuio2_prepare

cd "$APP" || exit 1
export VEXITRA_SIM=../sim.txt VEXITRA_SIM_HOME=..
wine VexitraService.exe "${TUIO2_OPTIONS[@]}" >"$TEST_TMP/service.log" 2>"$TEST_TMP/service.err" &
SERVICE_PID=$!
PIDS+=("$SERVICE_PID")
wait_for "$TEST_TMP/service.log" "^tuio_server start 127\.0\.0\.1 $PORT1\$" 60 || fail "no publisher start line"
tuio2_check

start_wine() {
    wine VexitraService.exe "$@" >"$TEST_TMP/service.log" 2>"$TEST_TMP/service.err" &
    SERVICE_PID=$!
    PIDS+=("$SERVICE_PID")
}
tuio2_only_check start_wine 60

echo "service tuio2 wine: ok"
