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
# pick_ports: two different ports in PORT1 and PORT2 (free_service_ports:
# WebSocket clients here connect before the service listens).
pick_ports() {
    read -r PORT1 PORT2 <<<"$(free_service_ports 2)"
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

# ---- The goodbyes: a port that goes and a service that is ended ----
#
# Two frames, each holding a finger that the library reports every 100 ms:
# usb 7 on $PORT1, usb 8 on $PORT2; usb 8 detaches at $3 ms after the
# service registered for device notices. Both emulate the mouse; the
# button goes down every 100 ms and is never released by the library.
# write_goodbye_script FILE PORT1 PORT2 DETACH_MS
write_goodbye_script() {
    cat >"$1" <<SIM
frame name="Panel/Rev2" ver=2.10 usb=7
host usb=7 display=1 tuio=1 mouse=1 port=$2 address=127.0.0.1
frame name="Panel/Rev2" ver=2.10 usb=8
host usb=8 display=1 tuio=1 mouse=1 port=$3 address=127.0.0.1
detach at=$4 usb=8
mouse at=0 type=2 x=10 y=10
touch at=0 usb=7 id=1 type=3 x=0.25 y=0.5 begin=1 commit=1
touch at=0 usb=8 id=2 type=3 x=0.75 y=0.5 begin=1 commit=1
touch at=50 usb=7 id=1 type=3 x=0.3 y=0.5 begin=1 commit=1
touch at=50 usb=8 id=2 type=3 x=0.7 y=0.5 begin=1 commit=1
loop ms=100
SIM
}

GOODBYE_CLIENTS=${GOODBYE_CLIENTS:-5}

# start_goodbye_listeners: a UDP recorder and $GOODBYE_CLIENTS WebSocket
# clients for each port: udp-N.txt and ws-N-K.txt.
start_goodbye_listeners() {
    local n k port
    for n in 1 2; do
        port=PORT$n
        "$WS_PY" "$SOURCE_DIR/tests/e2e/udp_record.py" "${!port}" "$TEST_TMP/udp-$n.txt" &
        PIDS+=($!)
        for ((k = 1; k <= GOODBYE_CLIENTS; k++)); do
            start_ws_client record "ws://127.0.0.1:${!port}/" "$TEST_TMP/ws-$n-$k.txt"
        done
    done
}

# goodbye_state FILE: "<last cursor alive list> <closed or open>" of one
# recording (hex datagrams, one a line), e.g. "[] closed" or "[3] open";
# "none" when no alive list came.
goodbye_state() {
    "$WS_PY" - "$1" <<'PY'
import sys
last = None
closed = "open"
for line in open(sys.argv[1]):
    line = line.strip()
    # The recording client writes "closed CODE" when the service closes.
    if line == "closed" or line.startswith("closed "):
        closed = "closed"
        continue
    try:
        data = bytes.fromhex(line)
    except ValueError:
        continue
    start = 0
    while True:
        at = data.find(b"/tuio/2Dcur\0,s", start)
        if at < 0:
            break
        tags = data[at + 12:data.index(b"\0", at + 12)]
        args = at + 12 + (len(tags) // 4 + 1) * 4
        if data[args:args + 6] == b"alive\0":
            ids = [int.from_bytes(data[args + 8 + 4 * i:args + 12 + 4 * i], "big")
                   for i in range(len(tags) - 2)]
            last = "[" + " ".join(map(str, ids)) + "]"
        start = at + 1
print(("none" if last is None else last) + " " + closed)
PY
}

# wait_goodbye N WANT SECONDS: every listener of port N reaches WANT
# ("[] closed" for the WebSocket clients; the UDP recorder's closes never,
# so only its list is compared).
wait_goodbye() {
    local n=$1 want=$2 deadline=$((SECONDS + $3)) file state ok
    while :; do
        ok=1
        for file in "$TEST_TMP/udp-$n.txt" "$TEST_TMP"/ws-"$n"-*.txt; do
            state=$(goodbye_state "$file")
            case $file in
                */udp-*) [ "${state% *}" = "${want% *}" ] || ok=0 ;;
                *) [ "$state" = "$want" ] || ok=0 ;;
            esac
        done
        [ "$ok" = 1 ] && return 0
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.2
    done
    for file in "$TEST_TMP/udp-$n.txt" "$TEST_TMP"/ws-"$n"-*.txt; do
        echo "$(basename "$file"): $(goodbye_state "$file")"
    done
    return 1
}

# run_goodbyes START_SERVICE END_SERVICE: START_SERVICE starts the service
# (--websocket) in the background with its console in $TEST_TMP/service.log
# and its pid in SERVICE_PID; END_SERVICE asks it to end the way an operator
# does. Each port's listeners first see their finger, then an empty alive
# and (WebSocket) a close: port 2 when its frame detaches, port 1 when the
# service ends, which it does by itself and with exit code 0.
run_goodbyes() {
    local limit=${WAIT_SECONDS:-20}
    start_goodbye_listeners
    $1
    wait_goodbye 1 "[1] open" "$limit" || fail "port 1's listeners did not see its finger"
    wait_for "$TEST_TMP/service.log" '^\[Service\] link_Device_count = 1 $' "$limit" ||
        fail "the second frame's detach was not seen"
    wait_goodbye 2 "[] closed" 10 || fail "port 2's listeners did not hear the goodbye of its port"
    has_line "$TEST_TMP/service.log" "[Service] left mouse button released: a frame has gone" ||
        fail "the detached frame's mouse button was not released"

    $2
    wait_goodbye 1 "[] closed" 10 || fail "port 1's listeners did not hear the service's goodbye"
    local deadline=$((SECONDS + 10))
    while kill -0 "$SERVICE_PID" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the service did not end"
        sleep 0.1
    done
    wait "$SERVICE_PID"
    local rc=$?
    [ "$rc" = 0 ] || fail "the service ended with exit code $rc"
    has_line "$TEST_TMP/service.log" "[Service] left mouse button released: the service is ending" ||
        fail "the held mouse button was not released"
    has_line "$TEST_TMP/service.log" "[Service] ended" || fail "no end line"
}
