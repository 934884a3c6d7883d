#!/usr/bin/env bash
# VexitraService.exe under Wine with --tuio-version both and two
# --tuio-copy addresses: the checks of test_service_tuio2.sh.
set -u

[ -f "$WIN_BIN/VexitraService.exe" ] && [ -f "$WIN_BIN/VexitraLib.dll" ] || { echo "Windows VexitraService.exe or VexitraLib.dll not built"; exit 77; }
command -v wine >/dev/null || { echo "wine missing"; exit 77; }

. "$SOURCE_DIR/tests/e2e/lib_service.sh"
. "$SOURCE_DIR/tests/e2e/tuio2/lib.sh"
tuio2_requirements
cp "$WIN_BIN/VexitraService.exe" "$WIN_BIN/VexitraLib.dll" "$TEST_TMP/"
tuio2_prepare

cd "$TEST_TMP" || exit 1
export VEXITRA_SIM=sim.txt VEXITRA_SIM_HOME=.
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
