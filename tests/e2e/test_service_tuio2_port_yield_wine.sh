#!/usr/bin/env bash
# VexitraService.exe under Wine with --tuio-version both: the checks of
# test_service_tuio2_port_yield.sh.
set -u

. "$SOURCE_DIR/tests/e2e/lib_ui.sh"
ui_begin --app VexitraService.exe VexitraLib.dll
# Its exit trap takes over from lib_ui.sh's: no window is started here.
. "$SOURCE_DIR/tests/e2e/lib_service.sh"
command -v oscdump >/dev/null || { echo "oscdump (liblo-tools) missing"; exit 77; }
. "$SOURCE_DIR/tests/e2e/tuio2/lib.sh"
. "$SOURCE_DIR/tests/e2e/tuio2/port_yield.sh"
tuio2_requirements
port_yield_prepare

cd "$APP" || exit 1
export VEXITRA_SIM=../sim.txt VEXITRA_SIM_HOME=..
wine VexitraService.exe --tuio-version both --websocket >"$TEST_TMP/service.log" 2>"$TEST_TMP/service.err" &
PIDS+=($!)
port_yield_check 60

echo "service tuio2 port yield wine: ok"
