# A frame plugged in while the service runs with --tuio-version both, whose
# TUIO port is another frame's 2.0 port (test_service_tuio2_port_yield.sh and
# its Wine twin): the first frame (usb 7, PORT) holds a finger down from
# 1.5 s; the second (usb 8, PORT + 10) attaches at 3.5 s; the finger moves at
# 6 s and lifts at 6.5 s. A real TUIO 2.0 client listens on PORT + 10,
# oscdump on PORT.
#
#   . lib_service.sh; . tuio2/lib.sh; . tuio2/port_yield.sh
#   port_yield_prepare; <start the service with --tuio-version both>; port_yield_check SECONDS

# PORT, PORT + 10 and PORT + 20 free: the first frame's ports, the
# newcomer's 1.1 port (the first one's 2.0 port) and the newcomer's own 2.0
# port.
port_yield_ports() {
    python3 - <<'PY'
import socket
while True:
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); p = s.getsockname()[1]; s.close()
    try:
        held = []
        for q in (p, p + 10, p + 20):
            for kind in (socket.SOCK_DGRAM, socket.SOCK_STREAM):
                t = socket.socket(socket.AF_INET, kind); t.bind(("127.0.0.1", q)); held.append(t)
    except OSError:
        continue
    print(p)
    break
PY
}

port_yield_prepare() {
    PORT=$(port_yield_ports)
    TAKEN=$((PORT + 10))
    cat >"$TEST_TMP/sim.txt" <<SIM
frame name="Panel/Rev2" ver=2.10 usb=7
host usb=7 display=1 tuio=1 mouse=0 resx=1920 resy=1080 port=$PORT address=127.0.0.1
frame name="Panel/Rev3" ver=2.10 usb=8 attached=0
host usb=8 display=2 tuio=1 mouse=0 resx=1024 resy=768 port=$TAKEN address=127.0.0.1
attach at=3500 usb=8
touch at=1500 usb=7 id=5 type=2 x=0.25 y=0.375 begin=1 commit=1
touch at=6000 usb=7 id=5 type=3 x=0.5 y=0.375 begin=1 commit=1
touch at=6500 usb=7 id=5 type=1 x=0.5 y=0.375 begin=1 commit=1
SIM
    (cd "$TUIO2_DIR" && exec node tuio2_listen.mjs "$TAKEN" "$TEST_TMP/events" "$TEST_TMP/datagrams") &
    PIDS+=($!)
    wait_for "$TEST_TMP/events" '"ready"' 20 || fail "the TUIO 2.0 client did not start"
    start_oscdump "$PORT"
}

# port_yield_check SECONDS: SECONDS for the service to start (with
# --websocket). The 2.0 port is told left out once; its client sees the
# finger come and go and nothing more; the 1.1 port gets the whole gesture;
# the newcomer's WebSocket listener, refused while the 2.0 stream still held
# the port, listens there once it has let go.
port_yield_check() {
    local line="TUIO 2.0 port $TAKEN of 127.0.0.1 $PORT is left out: another frame's TUIO port"
    wait_for "$TEST_TMP/service.log" "^tuio_server start 127\.0\.0\.1 $TAKEN\$" "$1" ||
        fail "the newcomer got no endpoint"
    wait_for "$TEST_TMP/service.log" "^$line\$" 5 || fail "the 2.0 port was not told left out"
    wait_for "$TEST_TMP/events" '"event":"remove"' 5 || fail "the 2.0 client still holds the finger"
    # The finger's move and lift reach the 1.1 port.
    wait_for "$TEST_TMP/osc.log" '/tuio/2Dcur .*"set" 1 0\.50* 0\.375' 20 || fail "the move did not reach port $PORT"
    local deadline=$((SECONDS + 10))
    until tr -d '\r' <"$TEST_TMP/osc.log" |
        awk '/\/tuio\/2Dcur .*"alive" 1$/ { held = 1 } /\/tuio\/2Dcur .*"alive"$/ { if (held) gone = 1 } END { exit !gone }'; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the lift did not reach port $PORT"
        sleep 0.1
    done
    # Whatever the first frame's 2.0 stream sent with the lift would reach
    # the 2.0 client before the newcomer's next keep-alives there (one
    # socket, in order): wait for two of those.
    local seen
    seen=$(wc -l <"$TEST_TMP/datagrams")
    deadline=$((SECONDS + 10))
    until [ "$(wc -l <"$TEST_TMP/datagrams")" -ge $((seen + 2)) ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the newcomer's keep-alives did not reach port $TAKEN"
        sleep 0.1
    done

    [ "$(tr -d '\r' <"$TEST_TMP/service.log" | grep -cxF "$line")" = 1 ] || fail "the left-out line was not told once"
    wait_for "$TEST_TMP/service.log" "^\[WebSocket\] cannot listen on 127\.0\.0\.1:$TAKEN" 5 ||
        fail "the newcomer's WebSocket listener was not refused while the 2.0 stream held port $TAKEN"
    deadline=$((SECONDS + 15))
    until [ "$(tr -d '\r' <"$TEST_TMP/service.log" | grep -cxF "[WebSocket] listening on ws://127.0.0.1:$TAKEN/")" = 2 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the newcomer's WebSocket listener never got port $TAKEN"
        sleep 0.2
    done
    python3 - "$TEST_TMP/events" <<'PY' || fail "the 2.0 client saw more than the finger and its end"
import json, sys
events = [json.loads(line) for line in open(sys.argv[1])]
steps = [(e["event"], e.get("s"), e.get("x"), e.get("y")) for e in events if e["event"] in ("add", "update", "remove")]
want = [("add", 1, 0.25, 0.375), ("remove", 1, None, None)]
if steps != want:
    print("2.0 client saw", steps, "wanted", want)
    sys.exit(1)
PY
}
