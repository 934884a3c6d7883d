# The TUIO 2.0 and copy checks shared by test_service_tuio2.sh (native) and
# test_service_tuio2_wine.sh: two frames on two ports, the service with
# "--tuio-version both" and two copy addresses, a real TUIO 2.0 client
# (tuio-client on osc-js, tuio2_listen.mjs) on each 2.0 port, and recorders
# of the raw datagrams of the main destination and of both copies.
#
#   . "$SOURCE_DIR/tests/e2e/lib_service.sh"; . "$SOURCE_DIR/tests/e2e/tuio2/lib.sh"
#   tuio2_prepare; <start the service with "${TUIO2_OPTIONS[@]}">; tuio2_check

TUIO2_DIR="$SOURCE_DIR/tests/e2e/tuio2"
TUIO2_OPTIONS=(--tuio-version both --tuio-copy 127.0.0.2 --tuio-copy 127.0.0.3)
# A WebSocket page on a 2.0 port, where python3-websockets is there to be one.
TUIO2_WS=0
if /usr/bin/python3 -c 'import websockets' 2>/dev/null; then
    TUIO2_WS=1
    TUIO2_OPTIONS+=(--websocket)
fi

tuio2_requirements() {
    command -v node >/dev/null || { echo "node missing"; exit 77; }
    [ -f "$TUIO2_DIR/node_modules/tuio-client/package.json" ] && [ -f "$TUIO2_DIR/node_modules/osc-js/package.json" ] ||
        { echo "tuio-client or osc-js not installed (scripts/setup)"; exit 77; }
    python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.2", 0))' 2>/dev/null ||
        { echo "no loopback address 127.0.0.2"; exit 77; }
}

# Two ports ten or more apart from each other's 2.0 ports, all free.
pick_ports() {
    python3 - <<'PY'
import socket
while True:
    socks, ports = [], []
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); p1 = s.getsockname()[1]; s.close()
    p2 = p1 + 100
    try:
        for p in (p1, p1 + 10, p2, p2 + 10):
            t = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); t.bind(("0.0.0.0", p)); socks.append(t)
    except OSError:
        continue
    print(p1, p2)
    break
PY
}

# Frame "Panel/Rev3" on PORT2 (1024 x 768): a finger held down, and a tap;
# then lib_service.sh's frame on PORT1 (1920 x 1080): a tap that drags and a
# hand of 40 fingers.
write_tuio2_script() {
    cat >"$1" <<SIM
frame name="Panel/Rev3" ver=2.10 type=0 usb=8 vid=0x1FF7 pid=0x0013 xcells=150 ycells=90 xmodule=16 ymodule=16
host usb=8 display=2 tuio=1 mouse=0 rotation=0 resx=1024 resy=768 originx=0 originy=0 port=$3 address=127.0.0.1
SIM
    write_touch_script "$TEST_TMP/frame1.txt" "$2"
    cat "$TEST_TMP/frame1.txt" >>"$1"
    cat >>"$1" <<SIM
touch at=2000 port=$3 id=5 type=2 x=0.25 y=0.375 begin=1 commit=1
touch at=2050 port=$3 id=6 type=2 x=0.75 y=0.75 begin=1 commit=1
touch at=2150 port=$3 id=6 type=1 x=0.75 y=0.75 begin=1 commit=1
SIM
}

tuio2_prepare() {
    read -r PORT1 PORT2 <<<"$(pick_ports)"
    write_tuio2_script "$TEST_TMP/sim.txt" "$PORT1" "$PORT2"
    local port
    for port in $((PORT1 + 10)) $((PORT2 + 10)); do
        (cd "$TUIO2_DIR" && exec node tuio2_listen.mjs "$port" "$TEST_TMP/events.$port" "$TEST_TMP/main.$port") &
        PIDS+=($!)
    done
    "$TUIO2_DIR/record.py" 127.0.0.1 "$PORT1" "$TEST_TMP/main.$PORT1" &
    PIDS+=($!)
    for address in 127.0.0.2 127.0.0.3; do
        for port in "$PORT1" $((PORT1 + 10)); do
            "$TUIO2_DIR/record.py" "$address" "$port" "$TEST_TMP/copy.$address.$port" &
            PIDS+=($!)
        done
    done
    for port in $((PORT1 + 10)) $((PORT2 + 10)); do
        wait_for "$TEST_TMP/events.$port" '"ready"' 20 || fail "the TUIO 2.0 client on $port did not start"
    done
    sleep 0.3
}

# What each 2.0 client saw: per session its events in order, the dimension
# and source of every frame, and nothing else.
check_tuio2_events() {
    local ended=0
    # A service that ended the way an operator ends it says goodbye: the
    # finger still held leaves the alive list then.
    has_line "$TEST_TMP/service.log" "[Service] ended" && ended=1
    python3 - "$1" "$2" "$3" "$4" "$HAND_FINGERS" "$ended" <<'PY'
import json, sys
events_file, which, dim, source = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
fingers, ended = int(sys.argv[5]), sys.argv[6] == "1"
sessions, bad = {}, []
refreshes = 0
for line in open(events_file):
    e = json.loads(line)
    kind = e["event"]
    if kind == "ready":
        continue
    if kind == "refresh":
        refreshes += 1
        if e["dim"] != dim or e["source"] != source:
            bad.append(f"frame with dimension {e['dim']} and source {e['source']}")
        continue
    if kind not in ("add", "update", "remove"):
        bad.append(f"event {e}")
        continue
    step = (kind,) if kind == "remove" else (kind, e.get("x"), e.get("y"))
    sessions.setdefault(e["s"], []).append(step)
if which == "drag-and-hand":
    want = {1: [("add", 0.5, 0.5), ("update", 0.625, 0.25), ("remove",)]}
    for s in range(2, 2 + fingers):
        x = round(0.02 * (s - 1), 6)
        want[s] = [("add", x, 0.5), ("update", x, 0.6), ("remove",)]
else:
    held = [("add", 0.25, 0.375)] + ([("remove",)] if ended else [])
    want = {1: held, 2: [("add", 0.75, 0.75), ("remove",)]}
for s in sorted(set(want) | set(sessions)):
    if sessions.get(s) != want.get(s):
        bad.append(f"session {s}: saw {sessions.get(s)}, wanted {want.get(s)}")
if refreshes == 0:
    bad.append("no frame")
for b in bad[:20]:
    print(b)
sys.exit(1 if bad else 0)
PY
}

tuio2_check() {
    local f1=$((PORT1 + 10)) f2=$((PORT2 + 10))
    wait_for "$TEST_TMP/events.$f1" '"remove","s":41' 30 || fail "the hand's lift did not reach the 2.0 client"
    wait_for "$TEST_TMP/events.$f2" '"remove","s":2' 30 || fail "the tap on the second frame did not reach its 2.0 client"
    if [ "$TUIO2_WS" = 1 ]; then
        # Connected while the second frame's finger is held: the catch-up, in
        # 2.0 form, has its pointer and the alive list.
        /usr/bin/python3 "$SOURCE_DIR/tests/e2e/ws_client.py" record "ws://127.0.0.1:$f2/" "$TEST_TMP/ws.txt" &
        PIDS+=($!)
        wait_for "$TEST_TMP/ws.txt" '^[0-9a-f]{16}' 20 || fail "no WebSocket catch-up on the 2.0 port $f2"
        grep -E '^[0-9a-f]+$' "$TEST_TMP/ws.txt" | head -n1 >"$TEST_TMP/ws.first"
        "$TUIO2_DIR/oscdump_form.py" "$TEST_TMP/ws.first" | cut -d' ' -f2- >"$TEST_TMP/ws.catchup"
        grep -qxF "/tuio2/ptr iiifffffffffff 1 0 0 0.250000 0.375000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000" "$TEST_TMP/ws.catchup" &&
            grep -qxF "/tuio2/alv i 1" "$TEST_TMP/ws.catchup" &&
            grep -qE "^/tuio2/frm itis [0-9]+ [0-9]+ $((1024 << 16 | 768)) \"VexitraService:$PORT2@0x7F000001\"\$" "$TEST_TMP/ws.catchup" ||
            fail "the catch-up on $f2 is not the held finger in 2.0 form: $(cat "$TEST_TMP/ws.catchup")"
    fi
    has_line "$TEST_TMP/service.log" "tuio2_server start 127.0.0.1 $f1" || fail "no 2.0 start line for $f1"
    has_line "$TEST_TMP/service.log" "tuio2_server start 127.0.0.1 $f2" || fail "no 2.0 start line for $f2"
    # Keep-alives for a while, then the service goes and the streams are whole.
    sleep 2.5
    kill "$SERVICE_PID"
    wait "$SERVICE_PID" 2>/dev/null
    sleep 0.5

    check_tuio2_events "$TEST_TMP/events.$f1" drag-and-hand $((1920 << 16 | 1080)) "VexitraService:$PORT1@0x7F000001" ||
        fail "the 2.0 client of the first frame saw the above"
    check_tuio2_events "$TEST_TMP/events.$f2" held-and-tap $((1024 << 16 | 768)) "VexitraService:$PORT2@0x7F000001" ||
        fail "the 2.0 client of the second frame saw the above"

    # The 1.1 port sends exactly what it sends without the options.
    "$TUIO2_DIR/oscdump_form.py" "$TEST_TMP/main.$PORT1" >"$TEST_TMP/osc.log"
    check_touch_bundles
    [ "$(idle_keepalives_after_last_frame)" -ge 2 ] || fail "no 1.1 keep-alives after the last frame"

    local port address
    for port in "$PORT1" "$f1"; do
        [ -s "$TEST_TMP/main.$port" ] || fail "nothing recorded on $port"
        for address in 127.0.0.2 127.0.0.3; do
            cmp -s "$TEST_TMP/main.$port" "$TEST_TMP/copy.$address.$port" ||
                fail "the copy at $address:$port differs from the main stream ($(wc -l <"$TEST_TMP/main.$port") against $(wc -l <"$TEST_TMP/copy.$address.$port") datagrams)"
        done
    done
}

# --tuio-version 2.0: the frame's own port carries TUIO 2.0 and nothing else.
# START_SERVICE is a function that starts the service with the given options
# into $TEST_TMP/service.log and sets SERVICE_PID.
tuio2_only_check() {
    local start=$1 wait=$2 port
    read -r port _ <<<"$(pick_ports)"
    write_touch_script "$TEST_TMP/sim.txt" "$port"
    (cd "$TUIO2_DIR" && exec node tuio2_listen.mjs "$port" "$TEST_TMP/events.only" "$TEST_TMP/main.only") &
    PIDS+=($!)
    wait_for "$TEST_TMP/events.only" '"ready"' 20 || fail "the TUIO 2.0 client on $port did not start"
    "$start" --tuio-version 2.0
    wait_for "$TEST_TMP/service.log" "^tuio2_server start 127\.0\.0\.1 $port\$" "$wait" || fail "no 2.0 start line for $port"
    wait_for "$TEST_TMP/events.only" '"remove","s":41' 30 || fail "the hand's lift did not reach the 2.0 client on $port"
    kill "$SERVICE_PID"
    wait "$SERVICE_PID" 2>/dev/null
    check_tuio2_events "$TEST_TMP/events.only" drag-and-hand $((1920 << 16 | 1080)) "VexitraService:$port@0x7F000001" ||
        fail "the 2.0 client saw the above with --tuio-version 2.0"
    # "/tuio/2D", the address prefix of every 1.1 message.
    ! grep -q 2f7475696f2f3244 "$TEST_TMP/main.only" || fail "TUIO 1.1 on the port of --tuio-version 2.0"
}
