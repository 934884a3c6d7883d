#!/usr/bin/env bash
# VexitraService.exe with the simulated VexitraLib.dll under Wine: start-up
# lines, TUIO bundles on loopback, single instance, missing library.
set -u

. "$SOURCE_DIR/tests/e2e/lib_service.sh"
windows_service
need_oscdump

cp "$WIN_BIN/VexitraService.exe" "$WIN_BIN/VexitraLib.dll" "$TEST_TMP/"
PORT=$(free_udp_port)
write_touch_script "$TEST_TMP/sim.txt" "$PORT"
start_oscdump "$PORT"

cd "$TEST_TMP" || exit 1
export VEXITRA_SIM=sim.txt VEXITRA_SIM_HOME=.
wine VexitraService.exe >"$TEST_TMP/service.log" 2>"$TEST_TMP/service.err" &
SERVICE_PID=$!
PIDS+=("$SERVICE_PID")

wait_for "$TEST_TMP/service.log" "^tuio_server start 127\.0\.0\.1 $PORT\$" 60 || fail "no publisher start line"
wait_for "$TEST_TMP/osc.log" "/tuio/2Dcur .*fseq.* $LAST_FSEQ\$" 20 || fail "the touch frames did not arrive"

has_line "$TEST_TMP/service.log" "LoadDLL():: Load VexitraLib.dll." || fail "load line"
has_line "$TEST_TMP/service.log" "[Service] link_Device_count = 1 " || fail "device count line"
check_touch_bundles
check_idle_keepalives

# The named mutex keeps a second instance out: exit code 1, no output.
timeout 60 wine VexitraService.exe >"$TEST_TMP/second.log" 2>/dev/null
rc=$?
[ "$rc" -eq 1 ] || fail "second instance exit code $rc"
[ -z "$(tr -d '\r\n' <"$TEST_TMP/second.log")" ] || fail "second instance printed: $(cat "$TEST_TMP/second.log")"
kill -0 "$SERVICE_PID" 2>/dev/null || fail "first instance died"

kill "$SERVICE_PID"
wait "$SERVICE_PID" 2>/dev/null
sleep 1

mkdir -p "$TEST_TMP/nolib"
cp "$WIN_BIN/VexitraService.exe" "$TEST_TMP/nolib/"
(cd "$TEST_TMP/nolib" && timeout 60 wine VexitraService.exe >"$TEST_TMP/nolib.log" 2>/dev/null)
rc=$?
out=$(tr -d '\r' <"$TEST_TMP/nolib.log")
[ "$rc" -eq 1 ] || fail "missing library: exit code $rc"
[ "$out" = "LoadLibrary error: VexitraLib.dll" ] || fail "missing library printed: $out"

echo "service wine: ok"
