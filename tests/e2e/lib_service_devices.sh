# The frames of a running service come, change and go (sourced after
# lib_service.sh by test_service_devices.sh and its Wine twin):
#
#   the service starts with no frame attached;
#   the frame (usb 7, TUIO on at 127.0.0.1:$PORT1) attaches 3 s after the
#     service registered for device notices, and a finger held on it is
#     reported every 100 ms under the frame's current port;
#   once its touches reach $PORT1, another process stores port $PORT2 for the
#     frame through the native simulated library (the controller's
#     setHostConfig on the shared store);
#   the frame detaches at $DETACH_MS.
#
# pick_ports: two different free UDP ports in PORT1 and PORT2.
pick_ports() {
    PORT1=$(free_udp_port)
    PORT2=$(free_udp_port)
    while [ "$PORT2" = "$PORT1" ]; do PORT2=$(free_udp_port); done
}

# write_devices_script FILE PORT1 DETACH_MS
write_devices_script() {
    cat >"$1" <<SIM
frame name="Panel/Rev2" ver=2.10 usb=7 attached=0
host usb=7 display=1 tuio=1 mouse=0 port=$2 address=127.0.0.1
attach at=3000 usb=7
detach at=$3 usb=7
touch at=0 usb=7 id=1 type=3 x=0.25 y=0.5
touch at=50 usb=7 id=1 type=3 x=0.5 y=0.5
loop ms=100
SIM
}

# start_oscdump_as NAME PORT: an OSC receiver logging to $TEST_TMP/NAME.log.
start_oscdump_as() {
    oscdump -L "$2" >"$TEST_TMP/$1.log" 2>&1 &
    PIDS+=($!)
}

# store_port HOME PORT: what the controller's "Setting" does, from a process
# of its own: the frame's host record with another TUIO port.
store_port() {
    VEXITRA_SIM_HOME="$1" VEXITRA_SIM="$TEST_TMP/sim.txt" python3 - "$NATIVE_BIN/VexitraLib.so" "$2" <<'PY'
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
# This process has its own view of the bus (the frame is attached only in
# the service's), so the record is made whole here: TUIO on, 127.0.0.1.
record = (ctypes.c_ubyte * 96)()
record[0], record[1] = 1, 1
port = int(sys.argv[2])
record[12], record[13] = port & 255, port >> 8
record[16:16 + 9] = list(b"127.0.0.1")
assert lib.setHostConfig(7, record) == 1
PY
}

# cursor_alive_lists NAME: the cursor "alive" lists a receiver got, one a line
# ("" for an empty list), in order.
cursor_alive_lists() {
    tr -d '\r' <"$TEST_TMP/$1.log" | awk '/\/tuio\/2Dcur .*"alive"/ {
        s = ""; for (i = 5; i <= NF; i++) s = s (s == "" ? "" : " ") $i; print "[" s "]" }'
}

# run_device_changes START_SERVICE STORE_HOME: the whole story; START_SERVICE
# is a command that starts the service in the background, its console in
# $TEST_TMP/service.log, and appends its pid to PIDS.
run_device_changes() {
    local limit=${WAIT_SECONDS:-20}
    $1
    wait_for "$TEST_TMP/service.log" '^\[Service\] link_Device_count = 0 $' "$limit" ||
        fail "no device count line at start"
    wait_for "$TEST_TMP/service.log" "^tuio_server start 127\.0\.0\.1 $PORT1\$" "$limit" ||
        fail "the attached frame got no endpoint"
    wait_for "$TEST_TMP/osc1.log" '/tuio/2Dcur .*"alive" 1$' "$limit" ||
        fail "the attached frame's touches did not reach port $PORT1"
    [ -s "$TEST_TMP/osc2.log" ] && fail "port $PORT2 heard something before the move"

    store_port "$2" "$PORT2" || fail "could not store the new port"
    wait_for "$TEST_TMP/service.log" "^tuio_server start 127\.0\.0\.1 $PORT2\$" "$limit" ||
        fail "the moved frame got no endpoint"
    wait_for "$TEST_TMP/osc2.log" '/tuio/2Dcur .*"alive" 1$' "$limit" ||
        fail "the moved frame's touches did not reach port $PORT2"
    # The old port's clients were told that nothing is alive, and then
    # heard no more.
    [ "$(cursor_alive_lists osc1 | tail -n 1)" = "[]" ] || fail "port $PORT1 did not end with an empty alive"
    cursor_alive_lists osc1 | grep -qxF '[1]' || fail "port $PORT1 never saw the finger"

    wait_for "$TEST_TMP/service.log" '^\[Service\] link_Device_count = 0 $' 1 &&
        [ "$(tr -d '\r' <"$TEST_TMP/service.log" | grep -c 'link_Device_count = 0')" -ge 2 ] &&
        fail "the frame left before the move was checked (raise DETACH_MS)"
    local deadline=$((SECONDS + limit))
    until [ "$(tr -d '\r' <"$TEST_TMP/service.log" | grep -c '^\[Service\] link_Device_count = 0 $')" -ge 2 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the detach was not seen"
        sleep 0.2
    done
    local until_empty=$((SECONDS + 5))
    until [ "$(cursor_alive_lists osc2 | tail -n 1)" = "[]" ]; do
        [ "$SECONDS" -lt "$until_empty" ] || fail "port $PORT2 did not end with an empty alive"
        sleep 0.1
    done

    # The console tells each change, one line each, and nothing else.
    tr -d '\r' <"$TEST_TMP/service.log" | grep -vE '^(LoadDLL|Mouse injection)' >"$TEST_TMP/changes.txt"
    printf '%s\n' "[Service] link_Device_count = 0 " "[Service] link_Device_count = 1 " \
        "tuio_server start 127.0.0.1 $PORT1" "tuio_server start 127.0.0.1 $PORT2" \
        "[Service] link_Device_count = 0 " >"$TEST_TMP/expected.txt"
    diff "$TEST_TMP/expected.txt" "$TEST_TMP/changes.txt" >/dev/null ||
        fail "console lines differ: $(diff "$TEST_TMP/expected.txt" "$TEST_TMP/changes.txt")"
}
