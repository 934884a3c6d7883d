# Helpers shared by the WebSocket end-to-end scripts (native and under Wine):
# the touch script, the UDP copy, the browser with its recorder, the Python
# clients and the comparisons. Needs lib_service.sh first.
#
# Files in $TEST_TMP: udp.txt (every datagram, hex), browser.txt (what the
# page recorded), good.txt / late.txt / slow.txt (the Python clients).

WS_PY=/usr/bin/python3   # Debian's, which has python3-websockets

websocket_prerequisites() {
    command -v chromium >/dev/null || { echo "chromium missing (scripts/setup)"; exit 77; }
    "$WS_PY" -c 'import websockets' 2>/dev/null || { echo "python3-websockets missing (scripts/setup)"; exit 77; }
    [ -f "$SOURCE_DIR/tests/e2e/web/node_modules/osc/dist/osc-browser.min.js" ] ||
        { echo "the osc npm package is missing (scripts/setup)"; exit 77; }
}

# write_websocket_script FILE PORT T0 HOLD_MS: from T0 (ms after the callback
# is registered) a tap (session 1), a drag (2), a finger held still for
# HOLD_MS at 0.7 0.7 (3), a hand of 40 fingers down, moved, up, then the same
# hand moving for 300 frames 10 ms apart (a flood for the client that does
# not read). A second frame sends to port PORT2 without touching.
write_websocket_script() {
    local file=$1 port=$2 t0=$3 hold=$4 port2=$5
    cat >"$file" <<SIM
frame name="Panel/Rev2" ver=2.10 type=0 usb=7 vid=0x1FF7 pid=0x0013 xcells=150 ycells=90 xmodule=16 ymodule=16
host usb=7 display=1 tuio=1 mouse=0 rotation=0 resx=1920 resy=1080 originx=0 originy=0 port=$port address=127.0.0.1
frame name="Panel/Rev2" ver=2.10 type=0 usb=8 vid=0x1FF7 pid=0x0013 xcells=150 ycells=90 xmodule=16 ymodule=16
host usb=8 display=1 tuio=1 mouse=0 rotation=0 resx=1920 resy=1080 originx=0 originy=0 port=$port2 address=127.0.0.1
touch at=$t0 port=$port id=1 type=2 x=0.1 y=0.1 begin=1 commit=1
touch at=$((t0 + 100)) port=$port id=1 type=1 x=0.1 y=0.1 begin=1 commit=1
touch at=$((t0 + 300)) port=$port id=2 type=2 x=0.3 y=0.4 begin=1 commit=1
touch at=$((t0 + 350)) port=$port id=2 type=3 x=0.35 y=0.4 begin=1 commit=1
touch at=$((t0 + 400)) port=$port id=2 type=3 x=0.4 y=0.4 begin=1 commit=1
touch at=$((t0 + 450)) port=$port id=2 type=3 x=0.45 y=0.4 begin=1 commit=1
touch at=$((t0 + 500)) port=$port id=2 type=1 x=0.45 y=0.4 begin=1 commit=1
touch at=$((t0 + 700)) port=$port id=3 type=2 x=0.7 y=0.7 begin=1 commit=1
touch at=$((t0 + 700 + hold)) port=$port id=3 type=1 x=0.7 y=0.7 begin=1 commit=1
SIM
    local start=$((t0 + 900 + hold)) frame at type i
    for ((frame = 0; frame < 303; frame++)); do
        if [ "$frame" -lt 3 ]; then at=$((start + 50 * frame)); else at=$((start + 200 + 10 * frame)); fi
        case $frame in 0|3) type=2 ;; 2|302) type=1 ;; *) type=3 ;; esac
        for ((i = 1; i <= 40; i++)); do
            printf 'touch at=%d port=%d id=%d type=%d x=0.%02d y=0.%03d begin=%d commit=%d\n' \
                "$at" "$port" $((100 + i)) "$type" $((2 * i)) $((100 + frame)) \
                $((i == 1 ? 1 : 0)) $((i == 40 ? 1 : 0))
        done
    done >>"$file"
}

# wait_udp_alive SESSION SECONDS: until a datagram says that exactly this
# session is alive.
wait_udp_alive() {
    "$WS_PY" - "$TEST_TMP/udp.txt" "$1" "$2" <<'PY'
import sys, time
# One id: type tags ",si", then "alive", then the id.
alive = b",si\0alive\0\0\0" + int(sys.argv[2]).to_bytes(4, "big")
deadline = time.monotonic() + float(sys.argv[3])
while time.monotonic() < deadline:
    try:
        if any(alive in bytes.fromhex(l) for l in open(sys.argv[1]).read().split()):
            sys.exit(0)
    except (OSError, ValueError):
        pass
    time.sleep(0.1)
sys.exit(1)
PY
}

start_udp_recorder() {
    "$WS_PY" "$SOURCE_DIR/tests/e2e/udp_record.py" "$1" "$TEST_TMP/udp.txt" &
    PIDS+=($!)
}

# start_browser WS_URL: headless Chromium on the recorder page, which
# connects once the file $TEST_TMP/listening exists. Returns once the page
# has loaded (a browser starts slowly on a busy machine).
start_browser() {
    "$WS_PY" "$SOURCE_DIR/tests/e2e/web_recorder.py" "$TEST_TMP/http.port" "$TEST_TMP/browser.txt" \
        "$TEST_TMP/listening" &
    PIDS+=($!)
    local deadline=$((SECONDS + 10))
    while [ ! -s "$TEST_TMP/http.port" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the page's recorder did not start"
        sleep 0.1
    done
    local http
    http=$(cat "$TEST_TMP/http.port")
    chromium --headless=new --no-sandbox --disable-gpu --no-first-run --disable-extensions \
        --user-data-dir="$TEST_TMP/chromium" \
        "http://127.0.0.1:$http/tuio_record.html?ws=$1&report=http://127.0.0.1:$http/record" \
        >"$TEST_TMP/chromium.log" 2>&1 &
    PIDS+=($!)
    wait_for "$TEST_TMP/browser.txt" "^loaded" 90 || fail "the browser did not load the page"
}

# start_ws_client MODE URL FILE [N]: returns once the client runs (it then
# connects as soon as the service listens).
start_ws_client() {
    "$WS_PY" "$SOURCE_DIR/tests/e2e/ws_client.py" "$@" &
    PIDS+=($!)
    wait_for "$3" "^started" 30 || fail "the Python client did not start"
}

# check_websocket_copy FILE KIND: the client's messages are the catch-up
# bundle and then exactly the last datagrams of the UDP copy, byte for byte,
# touch frames from the first to the last among them. KIND "browser" also
# holds what osc.js read of each message, which must match.
check_websocket_copy() {
    "$WS_PY" - "$TEST_TMP/udp.txt" "$1" "$2" <<'PY' || fail "$2 copy ($1) differs from the UDP copy"
import struct, sys

def osc_string(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode(), (end + 4) & ~3

def messages(data):
    # A bundle's messages as (address, [args]); TUIO has no nested bundles.
    assert data[:8] == b"#bundle\0", "not a bundle"
    at, out = 16, []
    while at < len(data):
        size = struct.unpack(">i", data[at:at + 4])[0]
        msg, at = data[at + 4:at + 4 + size], at + 4 + size
        address, p = osc_string(msg, 0)
        tags, p = osc_string(msg, p)
        args = []
        for t in tags[1:]:
            if t == "s":
                v, p = osc_string(msg, p)
            elif t == "i":
                v, p = struct.unpack(">i", msg[p:p + 4])[0], p + 4
            elif t == "f":
                v, p = struct.unpack(">f", msg[p:p + 4])[0], p + 4
            args.append(v)
        out.append((address, args))
    return out

def fseq(data):
    for address, args in messages(data):
        if address == "/tuio/2Dcur" and args[:1] == ["fseq"]:
            return args[1]
    return None

udp = [bytes.fromhex(l) for l in open(sys.argv[1]).read().split()]
kind = sys.argv[3]
got, seen_by_osc_js = [], []
if kind == "browser":
    rows = {}
    for line in open(sys.argv[2]):
        parts = line.rstrip("\n").split(" ", 2)
        if len(parts) == 3 and parts[0].isdigit():
            rows[int(parts[0])] = (bytes.fromhex(parts[1]), parts[2])
    if sorted(rows) != list(range(len(rows))):
        sys.exit("the page's messages have gaps")
    got = [rows[i][0] for i in range(len(rows))]
    seen_by_osc_js = [rows[i][1] for i in range(len(rows))]
else:
    for line in open(sys.argv[2]):
        line = line.strip()
        if line and all(c in "0123456789abcdef" for c in line):
            got.append(bytes.fromhex(line))

if len(got) < 2:
    sys.exit(f"only {len(got)} messages")
first = messages(got[0])
if [a for _, a in first][-1] != ["fseq", -1] or first[0][1][0] != "alive":
    sys.exit(f"first message is no catch-up bundle: {first}")
stream = got[1:]
if udp[-len(stream):] != stream:
    for i, (a, b) in enumerate(zip(udp[-len(stream):], stream)):
        if a != b:
            sys.exit(f"message {i + 1} differs: udp {a.hex()} websocket {b.hex()}")
    sys.exit(f"{len(stream)} messages, not the end of the {len(udp)} datagrams")
frames = [f for f in map(fseq, udp) if f is not None and f >= 0]
mine = [f for f in map(fseq, stream) if f is not None and f >= 0]
if not frames or mine != frames or frames[0] != 0:
    sys.exit(f"touch frames: udp {frames[:3]}..{frames[-3:]}, websocket {mine[:3]}..{mine[-3:]}")
for i, text in enumerate(seen_by_osc_js):
    want = messages(got[i])
    have = [m.split(" ") for m in text.split(" | ")]
    ok = len(have) == len(want)
    for (address, args), tokens in zip(want, have):
        ok = ok and tokens[0] == address and len(tokens) == len(args) + 1
        for v, t in zip(args, tokens[1:]):
            ok = ok and (t == v if isinstance(v, str) else float(t) == v)
    if not ok:
        sys.exit(f"osc.js read message {i} as {text!r}, it holds {want}")
print(f"{kind}: {len(got)} messages, frames 0..{frames[-1]}, same bytes as UDP")
PY
}

# check_catch_up FILE: the first message of a client that connected while
# session 3 was held shows it alive and where it is.
check_catch_up() {
    "$WS_PY" - "$1" <<'PY' || fail "the late client did not see the held finger at once"
import struct, sys
lines = [l.strip() for l in open(sys.argv[1]) if l.strip() and l.strip().isalnum() and
         all(c in "0123456789abcdef" for c in l.strip())]
data = bytes.fromhex(lines[0])
text = data.replace(b"\0", b" ")
assert b"alive" in text and b"set" in text, text
# "alive" 3, then "set" 3 0.7 0.7: find the set message's arguments.
at = data.index(b"set\0") + 4
session, x, y = struct.unpack(">iff", data[at:at + 12])
assert session == 3 and abs(x - 0.7) < 1e-6 and abs(y - 0.7) < 1e-6, (session, x, y)
assert data.rstrip(b"\0").endswith(b"fseq") or struct.unpack(">i", data[-4:])[0] == -1
print("late client: held finger at once")
PY
}

# check_command_line RUN: RUN runs the service in the foreground with the
# arguments given to it; --version, --help and a bad value (exit code 2,
# the usage on standard error).
check_command_line() {
    local run=$1 out rc
    out=$("$run" --version | tr -d '\r')
    [ "$out" = "VexitraService $(cat "$NATIVE_BIN/../version.txt")" ] || fail "--version printed: $out"
    "$run" --help | grep -q -- "--websocket-bind ADDRESS" || fail "--help lists no --websocket-bind"
    "$run" --help | grep -q -- "--websocket-origin ORIGIN" || fail "--help lists no --websocket-origin"
    "$run" --websocket-origin ads.evil.example >/dev/null 2>&1
    rc=$?
    [ "$rc" -eq 2 ] || fail "an origin without scheme: exit code $rc"
    "$run" --websocket-bind 127.1 >"$TEST_TMP/bad.out" 2>"$TEST_TMP/bad.err"
    rc=$?
    [ "$rc" -eq 2 ] && [ -z "$(tr -d '\r\n' <"$TEST_TMP/bad.out")" ] &&
        grep -q "^Usage: VexitraService" "$TEST_TMP/bad.err" ||
        fail "bad address: exit code $rc, stderr $(cat "$TEST_TMP/bad.err")"
}

# connected_count PORT: clients the console says connected to the port,
# those told one by one and those counted in "N more like it" lines (the
# console tells each kind of line at most once a second).
connected_count() {
    tr -d '\r' <"$TEST_TMP/service.log" | awk -v p="port $1: " '
        index($0, p) && / client .* connected$/ { n++ }
        index($0, p "clients connected: ") { split($0, f, "clients connected: "); n += f[2] + 0 }
        END { print n + 0 }'
}

# run_websocket_scenario START WAIT: START starts the service in the
# background with the arguments given to it, its console into
# $TEST_TMP/service.log, and sets SERVICE_PID; WAIT is how many seconds it
# may take to listen. Taps, a drag, a held finger, a hand and a flood reach
# the browser and a Python client as they reach UDP; a client that connects
# while a finger is held sees it at once; one that stops reading is closed;
# a port another program holds is reported once; a plain request gets 400.
run_websocket_scenario() {
    local start=$1 wait=$2
    # Clients wait for the service's listener: ports outside the ephemeral range.
    read -r PORT PORT2 <<<"$(free_service_ports 2)"
    write_websocket_script "$TEST_TMP/sim.txt" "$PORT" 4000 6000 "$PORT2"
    start_udp_recorder "$PORT"
    # Another program holds the second port's TCP side.
    "$WS_PY" -c 'import socket,sys,time; s=socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(600)' "$PORT2" &
    PIDS+=($!)

    URL="ws://127.0.0.1:$PORT/"
    start_browser "$URL"
    start_ws_client record "$URL" "$TEST_TMP/good.txt"
    start_ws_client stall "$URL" "$TEST_TMP/slow.txt" 3

    cd "$TEST_TMP" || exit 1
    "$start" --websocket

    wait_for "$TEST_TMP/service.log" "^\[WebSocket\] listening on ws://127\.0\.0\.1:$PORT/\$" "$wait" || fail "no listening line"
    touch "$TEST_TMP/listening"
    wait_for "$TEST_TMP/service.log" "^tuio_server start 127\.0\.0\.1 $PORT2\$" "$wait" || fail "the second port did not start"
    [ "$(grep -c "cannot listen on 127.0.0.1:$PORT2" "$TEST_TMP/service.log")" -eq 1 ] || fail "the taken port is not reported once"
    # Three clients (browser, recorder, slow) before the first touch.
    deadline=$((SECONDS + 20))
    while [ "$(connected_count "$PORT")" -lt 3 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the clients did not connect"
        sleep 0.1
    done
    # A late client while session 3 is held.
    wait_udp_alive 3 15 || fail "the held finger did not come"
    start_ws_client record "$URL" "$TEST_TMP/late.txt"
    wait_for "$TEST_TMP/late.txt" "^[0-9a-f]+\$" 20 || fail "the late client got nothing"
    check_catch_up "$TEST_TMP/late.txt"

    # Not a WebSocket request (nor any request: no Host): 400, and the service goes on.
    reply=$("$WS_PY" -c 'import socket,sys; s=socket.create_connection(("127.0.0.1", int(sys.argv[1]))); s.sendall(b"GET /tuio HTTP/1.1\r\nAccept: */*\r\n\r\n"); print(s.recv(100).split(b"\r\n")[0].decode())' "$PORT")
    [ "$reply" = "HTTP/1.1 400 Bad Request" ] || fail "plain request answered: $reply"

    # The slow client is dropped after 10 s of not reading, its bundles counted.
    wait_for "$TEST_TMP/service.log" "^\[WebSocket\] port $PORT: client .* closed, not reading" 40 ||
        fail "the client that does not read was not closed"
    touch "$TEST_TMP/slow.txt.resume"
    wait_for "$TEST_TMP/slow.txt" "^(ended|still open)" 20 || fail "the slow client did not wake up"
    wait_for "$TEST_TMP/slow.txt" "^ended" 1 || fail "the slow client's connection was still open"
    grep -qE "^\[WebSocket\] port $PORT: bundles dropped for clients that do not read: [1-9]" "$TEST_TMP/service.log" ||
        fail "no drop count"
    grep -qE "^\[WebSocket\] port $PORT: client .* closed, not reading" "$TEST_TMP/service.log" || fail "no close line"

    kill "$SERVICE_PID"
    wait "$SERVICE_PID" 2>/dev/null
    sleep 1
    check_websocket_copy "$TEST_TMP/browser.txt" browser
    check_websocket_copy "$TEST_TMP/good.txt" python
}

# write_guard_script FILE PORT T0: three fingers (sessions 1-3) down at T0
# at 0.25 0.3, 0.5 0.6 and 0.75 0.4, each drawing a short stroke, then held
# with a small tremor, one frame every 20 ms for 90 s, so that bundles keep
# coming while clients misbehave.
write_guard_script() {
    local file=$1 port=$2 t0=$3
    cat >"$file" <<SIM
frame name="Panel/Rev2" ver=2.10 type=0 usb=7 vid=0x1FF7 pid=0x0013 xcells=150 ycells=90 xmodule=16 ymodule=16
host usb=7 display=1 tuio=1 mouse=0 rotation=0 resx=1920 resy=1080 originx=0 originy=0 port=$port address=127.0.0.1
SIM
    "$WS_PY" - "$port" "$t0" >>"$file" <<'PY'
import math, sys
port, t0 = int(sys.argv[1]), int(sys.argv[2])
fingers = {1: (0.25, 0.3), 2: (0.5, 0.6), 3: (0.75, 0.4)}
for frame in range(4500):
    at = t0 + 20 * frame
    for n, (id, (x, y)) in enumerate(fingers.items()):
        # A curved stroke towards the resting place over the first 100
        # frames, then a tremor.
        k = min(frame, 100) / 100
        dx = (1 - k) * -0.12 + 0.002 * math.sin(frame / 7 + id)
        dy = 0.06 * math.sin(math.pi * k) * (1 if id % 2 else -1) + 0.002 * math.cos(frame / 5 + id)
        kind = 2 if frame == 0 else 3
        print(f"touch at={at} port={port} id={id} type={kind} x={x + dx:.4f} y={y + dy:.4f} "
              f"begin={int(n == 0)} commit={int(n == len(fingers) - 1)}")
PY
}

# rss_kb PID / fd_count PID: the service's resident memory and open descriptors.
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
fd_count() { ls "/proc/$1/fd" | wc -l; }

# run_websocket_guard_scenario START WAIT [proc]: who may read the touches
# and what no client can do. START starts the service as for
# run_websocket_scenario; with "proc", the service's memory and descriptors
# are read from /proc (natively, where the service is the process started).
# Headless Chromium opens the page the service serves and shows the three
# fingers (read back from its DOM, and a screenshot); a page from another
# site and one reached under a foreign host name are refused; a program
# without Origin is served; a ping flood, a slow reader and 200 silent
# connections leave memory, descriptors and the other client alone.
run_websocket_guard_scenario() {
    local start=$1 wait=$2 proc=
    PORT=$(free_udp_port)
    write_guard_script "$TEST_TMP/sim.txt" "$PORT" 3000
    cd "$TEST_TMP" || exit 1
    "$start" --websocket
    [ "${3:-}" = proc ] && proc=$SERVICE_PID
    wait_for "$TEST_TMP/service.log" "^\[WebSocket\] listening on ws://127\.0\.0\.1:$PORT/\$" "$wait" || fail "no listening line"

    # The page, served by the service, in a browser that also knows two
    # made-up host names for this machine.
    "$WS_PY" "$SOURCE_DIR/tests/e2e/web_recorder.py" "$TEST_TMP/http.port" "$TEST_TMP/unused.txt" "$TEST_TMP/unused" &
    PIDS+=($!)
    wait_for "$TEST_TMP/http.port" "^[0-9]+" 10 || fail "the other site's server did not start"
    local http profile="$TEST_TMP/chromium" cdp="$SOURCE_DIR/tests/e2e/cdp_page.py"
    http=$(cat "$TEST_TMP/http.port")
    chromium --headless=new --no-sandbox --disable-gpu --no-first-run --disable-extensions \
        --user-data-dir="$profile" --remote-debugging-port=0 --window-size=1280,800 \
        --hide-scrollbars --force-device-scale-factor=1 \
        --host-resolver-rules="MAP ads.evil.example 127.0.0.1, MAP rebind.evil.example 127.0.0.1" \
        "http://127.0.0.1:$PORT/" >"$TEST_TMP/chromium.log" 2>&1 &
    PIDS+=($!)
    # Mid-stroke for the picture, at rest for the positions.
    "$WS_PY" "$cdp" wait "$profile" "127.0.0.1:$PORT" \
        "document.getElementById('state').textContent === 'live' && document.querySelectorAll('#cursors li').length === 3 && Number(document.getElementById('frame').textContent) > 70" 90 >/dev/null ||
        fail "the page did not show three fingers"
    "$WS_PY" "$cdp" shot "$profile" "127.0.0.1:$PORT" "$TEST_TMP/websocket-page.png" || fail "no screenshot"
    [ -n "${VEXITRA_SCREENSHOT_DIR:-}" ] && cp "$TEST_TMP/websocket-page.png" "$VEXITRA_SCREENSHOT_DIR/"
    local fingers
    fingers=$("$WS_PY" "$cdp" wait "$profile" "127.0.0.1:$PORT" \
        "document.querySelectorAll('#cursors li').length === 3 && Number(document.getElementById('frame').textContent) > 150 && Array.from(document.querySelectorAll('#cursors li')).map(li => li.dataset.session + ' ' + li.dataset.x + ' ' + li.dataset.y).join(', ')" 60) ||
        fail "the page lost its fingers"
    echo "page shows: $fingers"
    "$WS_PY" - "$fingers" <<'PY' || fail "the page's fingers are not where the frame put them"
import json, sys
want = {1: (0.25, 0.3), 2: (0.5, 0.6), 3: (0.75, 0.4)}
for item in json.loads(sys.argv[1]).split(", "):
    session, x, y = item.split()
    wx, wy = want[int(session)]
    assert abs(float(x) - wx) < 0.01 and abs(float(y) - wy) < 0.01, item
PY

    # A page of another site cannot connect; the console names its origin.
    "$WS_PY" "$cdp" open "$profile" "http://ads.evil.example:$http/cross_origin.html?ws=ws://127.0.0.1:$PORT/"
    local verdict
    verdict=$("$WS_PY" "$cdp" wait "$profile" "ads.evil.example" "window.verdict && window.verdict !== 'trying' && window.verdict" 30) ||
        fail "the other site's page did not finish"
    [ "$verdict" = '"refused (1006)"' ] || fail "the other site's page: $verdict"
    wait_for "$TEST_TMP/service.log" "refused \(403\), origin http://ads\.evil\.example:$http is not allowed" 10 ||
        fail "no console line for the other site"
    # The service's own page under a foreign name (DNS rebinding) is not served.
    "$WS_PY" "$cdp" open "$profile" "http://rebind.evil.example:$PORT/"
    wait_for "$TEST_TMP/service.log" "refused \(403\), host rebind\.evil\.example:$PORT is not allowed" 30 ||
        fail "the page under a foreign host name was served"
    for case in "127.0.0.1:$PORT https://ads.evil.example 403" "127.0.0.1:$PORT null 403" \
        "localhost:$PORT http://localhost:8080 101" "127.0.0.1:$PORT - 101"; do
        set -- $case
        status=$("$WS_PY" "$SOURCE_DIR/tests/e2e/ws_abuse.py" status "$PORT" "$1" "$2")
        [ "${status:9:3}" = "$3" ] || fail "Host $1 Origin $2: $status"
    done

    # A program without Origin gets the stream, and keeps getting it on time
    # while others misbehave.
    start_ws_client record "ws://127.0.0.1:$PORT/" "$TEST_TMP/good.txt"
    wait_for "$TEST_TMP/good.txt" "^[0-9a-f]+\$" 20 || fail "the Python client got nothing"
    local before_kb before_fd
    [ -n "$proc" ] && before_kb=$(rss_kb "$proc") && before_fd=$(fd_count "$proc")
    local got_before
    got_before=$(grep -c '^[0-9a-f]' "$TEST_TMP/good.txt")

    "$WS_PY" "$SOURCE_DIR/tests/e2e/ws_abuse.py" flood "$PORT" "$TEST_TMP/flood.txt" 48 &
    PIDS+=($!)
    "$WS_PY" "$SOURCE_DIR/tests/e2e/ws_abuse.py" slow "$PORT" "$TEST_TMP/slow.txt" &
    PIDS+=($!)
    "$WS_PY" "$SOURCE_DIR/tests/e2e/ws_abuse.py" silent "$PORT" 200 "$TEST_TMP/silent.txt" &
    PIDS+=($!)
    wait_for "$TEST_TMP/flood.txt" "^flooded" 60 || fail "the flood did not finish"
    wait_for "$TEST_TMP/silent.txt" "^opened 200" 30 || fail "the silent connections did not open"
    wait_for "$TEST_TMP/slow.txt" "^(ended|still open)" 70 || fail "the slow reader did not finish"
    grep -qE "^ended after (1[0-9]|2[0-9]) s" "$TEST_TMP/slow.txt" || fail "the slow reader: $(tail -1 "$TEST_TMP/slow.txt")"
    echo "$(cat "$TEST_TMP/flood.txt"), slow reader $(tail -1 "$TEST_TMP/slow.txt")"
    # Behind 200 silent connections, a newcomer is still served.
    [ "$("$WS_PY" "$SOURCE_DIR/tests/e2e/ws_abuse.py" status "$PORT" "127.0.0.1:$PORT" -)" = "HTTP/1.1 101 Switching Protocols" ] ||
        fail "silent connections kept a newcomer out"
    if [ -n "$proc" ]; then
        local after_kb after_fd
        after_kb=$(rss_kb "$proc")
        after_fd=$(fd_count "$proc")
        echo "memory ${before_kb} kB -> ${after_kb} kB, descriptors $before_fd -> $after_fd"
        [ $((after_kb - before_kb)) -lt 8192 ] || fail "memory grew from $before_kb kB to $after_kb kB"
        [ "$after_fd" -lt $((before_fd + 170)) ] || fail "descriptors grew from $before_fd to $after_fd"
    fi
    touch "$TEST_TMP/flood.txt.done" "$TEST_TMP/silent.txt.done"
    # The well-behaved client was served all along: the frames kept coming.
    local got_after
    got_after=$(grep -c '^[0-9a-f]' "$TEST_TMP/good.txt")
    [ $((got_after - got_before)) -gt 200 ] || fail "the Python client got $((got_after - got_before)) bundles meanwhile"
    # Lines a client provokes are bounded: the silent ones' by the second.
    local crowded
    crowded=$(grep -c "too many handshakes at once" "$TEST_TMP/service.log")
    [ "$crowded" -le 40 ] || fail "$crowded console lines for crowded-out handshakes"
    kill "$SERVICE_PID"
    wait "$SERVICE_PID" 2>/dev/null
}

# cpu_ticks PID: user and system time the process has used, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# run_descriptor_exhaustion SERVICE: natively, the service with 40
# descriptors at most and 200 connections waiting: the console says the
# listener cannot accept, the hub does not spin meanwhile (it rests between
# tries), and once the connections are gone a newcomer is served.
run_descriptor_exhaustion() {
    local service=$1
    PORT=$(free_udp_port)
    write_guard_script "$TEST_TMP/sim.txt" "$PORT" 3000
    : >"$TEST_TMP/service.log"
    VEXITRA_SIM="$TEST_TMP/sim.txt" VEXITRA_SIM_HOME="$TEST_TMP" prlimit --nofile=40:40 \
        "$service" --websocket >"$TEST_TMP/service.log" 2>&1 &
    SERVICE_PID=$!
    PIDS+=("$SERVICE_PID")
    wait_for "$TEST_TMP/service.log" "^\[WebSocket\] listening on ws://127\.0\.0\.1:$PORT/\$" 10 || fail "no listening line"
    "$WS_PY" "$SOURCE_DIR/tests/e2e/ws_abuse.py" silent "$PORT" 200 "$TEST_TMP/exhaust.txt" &
    PIDS+=($!)
    wait_for "$TEST_TMP/exhaust.txt" "^opened 200" 30 || fail "the connections did not open"
    wait_for "$TEST_TMP/service.log" "cannot accept a connection \(error 24\)" 10 || fail "no line for the failed accept"
    local before after
    before=$(cpu_ticks "$SERVICE_PID")
    sleep 3
    after=$(cpu_ticks "$SERVICE_PID")
    echo "out of descriptors: $((after - before)) ticks of CPU in 3 s"
    [ $((after - before)) -lt 100 ] || fail "the service spun: $((after - before)) ticks in 3 s"
    touch "$TEST_TMP/exhaust.txt.done"
    local deadline=$((SECONDS + 30)) status=
    while [ "$SECONDS" -lt "$deadline" ]; do
        status=$("$WS_PY" "$SOURCE_DIR/tests/e2e/ws_abuse.py" status "$PORT" "127.0.0.1:$PORT" - 2>/dev/null)
        [ "$status" = "HTTP/1.1 101 Switching Protocols" ] && break
        sleep 0.5
    done
    [ "$status" = "HTTP/1.1 101 Switching Protocols" ] || fail "no newcomer served after the flood: $status"
    kill "$SERVICE_PID"
    wait "$SERVICE_PID" 2>/dev/null
}

# run_websocket_goodbye START WAIT: five clients on a port whose frame is
# unplugged while a finger is down each get the port's last bundle, an
# empty "alive", and then a close with 1001.
run_websocket_goodbye() {
    local start=$1 wait=$2 i
    # The clients wait for the service's listener: a port outside the ephemeral range.
    PORT=$(free_service_ports 1)
    cat >"$TEST_TMP/sim.txt" <<SIM
frame name="Panel/Rev2" ver=2.10 type=0 usb=7 vid=0x1FF7 pid=0x0013 xcells=150 ycells=90 xmodule=16 ymodule=16
host usb=7 display=1 tuio=1 mouse=0 rotation=0 resx=1920 resy=1080 originx=0 originy=0 port=$PORT address=127.0.0.1
detach at=20000 usb=7
SIM
    # A finger that moves until the frame goes.
    for ((i = 0; i < 380; i++)); do
        printf 'touch at=%d port=%d id=1 type=%d x=0.%03d y=0.4 begin=1 commit=1\n' \
            $((1000 + 50 * i)) "$PORT" $((i == 0 ? 2 : 3)) $((300 + i))
    done >>"$TEST_TMP/sim.txt"
    for i in 1 2 3 4 5; do start_ws_client record "ws://127.0.0.1:$PORT/" "$TEST_TMP/bye$i.txt"; done
    cd "$TEST_TMP" || exit 1
    : >"$TEST_TMP/service.log"
    "$start" --websocket
    wait_for "$TEST_TMP/service.log" "^\[WebSocket\] listening on ws://127\.0\.0\.1:$PORT/\$" "$wait" || fail "no listening line"
    for i in 1 2 3 4 5; do wait_for "$TEST_TMP/bye$i.txt" "^open" 15 || fail "client $i did not connect"; done
    for i in 1 2 3 4 5; do
        wait_for "$TEST_TMP/bye$i.txt" "^closed" 40 || fail "client $i was not closed when its port went"
        "$WS_PY" - "$TEST_TMP/bye$i.txt" <<'PY' || fail "client $i did not hear the goodbye: $(tail -2 "$TEST_TMP/bye$i.txt")"
import sys
lines = [l.strip() for l in open(sys.argv[1]) if l.strip()]
assert lines[-1] == "closed 1001", lines[-1]
bundles = [bytes.fromhex(l) for l in lines if all(c in "0123456789abcdef" for c in l)]
# After the last bundle that sets a cursor, the cursors' alive with no
# session after it: type tags ",s" then "alive" (other profiles' may follow).
last_set = max(i for i, b in enumerate(bundles) if b"/tuio/2Dcur\0,sifffff" in b)
assert any(b"/tuio/2Dcur\0,s\0\0alive\0\0\0" in b for b in bundles[last_set + 1:]), bundles[-1]
PY
    done
    echo "goodbye: five clients got the empty alive, then 1001"
    kill "$SERVICE_PID"
    wait "$SERVICE_PID" 2>/dev/null
}
