#!/usr/bin/env bash
# VexitraService (native) on the simulated frame library: start-up lines,
# TUIO bundles on loopback, single instance, missing library.
set -u

. "$SOURCE_DIR/tests/e2e/lib_service.sh"
native_service
need_oscdump

PORT=$(free_udp_port)
write_touch_script "$TEST_TMP/sim.txt" "$PORT"
start_oscdump "$PORT"

cd "$TEST_TMP" || exit 1
VEXITRA_SIM="$TEST_TMP/sim.txt" VEXITRA_SIM_HOME="$TEST_TMP" "$SERVICE" >"$TEST_TMP/service.log" 2>&1 &
SERVICE_PID=$!
PIDS+=("$SERVICE_PID")

wait_for "$TEST_TMP/service.log" "^tuio_server start 127\.0\.0\.1 $PORT\$" 10 || fail "no publisher start line"
wait_for "$TEST_TMP/osc.log" "/tuio/2Dcur .*fseq.* $LAST_FSEQ\$" 10 || fail "the touch frames did not arrive"

has_line "$TEST_TMP/service.log" "LoadDLL():: Load VexitraLib.so." || fail "load line"
has_line "$TEST_TMP/service.log" "[Service] link_Device_count = 1 " || fail "device count line"
check_touch_bundles
check_idle_keepalives

# A second instance leaves at once with exit code 1 and says nothing.
VEXITRA_SIM="$TEST_TMP/sim.txt" VEXITRA_SIM_HOME="$TEST_TMP" timeout 10 "$SERVICE" >"$TEST_TMP/second.log" 2>&1
rc=$?
[ "$rc" -eq 1 ] || fail "second instance exit code $rc"
[ ! -s "$TEST_TMP/second.log" ] || fail "second instance printed: $(cat "$TEST_TMP/second.log")"
kill -0 "$SERVICE_PID" 2>/dev/null || fail "first instance died"

kill "$SERVICE_PID"
wait "$SERVICE_PID" 2>/dev/null

# Without the library beside it (and nowhere else), the service names the file and exits 1.
mkdir -p "$TEST_TMP/nolib"
cp "$SERVICE" "$TEST_TMP/nolib/"
out=$(cd "$TEST_TMP/nolib" && env -u LD_LIBRARY_PATH timeout 10 ./VexitraService 2>&1)
rc=$?
[ "$rc" -eq 1 ] || fail "missing library: exit code $rc"
[ "$out" = "LoadLibrary error: VexitraLib.so" ] || fail "missing library printed: $out"

echo "service native: ok"
