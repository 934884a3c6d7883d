# Helpers shared by the service end-to-end scripts (native and under Wine):
# one started-process list stopped on exit, assertions that show both logs,
# a free port, the touch script, the TUIO peer and the bundle checks, and
# the checks that skip a script whose binaries or tools are missing.
#
#   . "$SOURCE_DIR/tests/e2e/lib_service.sh"
#
# The logs are $TEST_TMP/service.log (the service's console) and
# $TEST_TMP/osc.log (what oscdump received).

# What a script needs before it starts: each of these skips it (exit 77)
# with the reason when something is missing.
# native_service: sets SERVICE and LIBRARY to the native service and library.
native_service() {
    SERVICE="$NATIVE_BIN/VexitraService"
    LIBRARY="$NATIVE_BIN/VexitraLib.so"
    [ -x "$SERVICE" ] && [ -f "$LIBRARY" ] || { echo "native VexitraService or VexitraLib.so not built"; exit 77; }
}
windows_service() {
    [ -f "$WIN_BIN/VexitraService.exe" ] && [ -f "$WIN_BIN/VexitraLib.dll" ] || { echo "Windows VexitraService.exe or VexitraLib.dll not built"; exit 77; }
    command -v wine >/dev/null || { echo "wine missing"; exit 77; }
}
need_oscdump() { command -v oscdump >/dev/null || { echo "oscdump (liblo-tools) missing"; exit 77; }; }

PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "--- service output"; cat "$TEST_TMP/service.log" 2>/dev/null; echo "--- oscdump"; cat "$TEST_TMP/osc.log" 2>/dev/null; exit 1; }

free_udp_port() {
    python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# free_service_ports N: N different ports, free for UDP and TCP, on one line.
# All below Linux's ephemeral range (32768 up): a WebSocket client that
# retries before the service listens could otherwise connect to itself on
# the very port (a TCP self-connect) and hold it against the service.
free_service_ports() {
    python3 - "$1" <<'PY'
import random, socket, sys
found = []
while len(found) < int(sys.argv[1]):
    port = random.randrange(20000, 32000)
    if port in found:
        continue
    try:
        for kind in (socket.SOCK_DGRAM, socket.SOCK_STREAM):
            with socket.socket(socket.AF_INET, kind) as s:
                s.bind(("127.0.0.1", port))
    except OSError:
        continue
    found.append(port)
print(*found)
PY
}

# wait_for FILE PATTERN SECONDS: true once an extended regex matches a line.
# Console output under Wine may carry CR LF line ends.
wait_for() {
    local deadline=$((SECONDS + $3))
    while [ "$SECONDS" -lt "$deadline" ]; do
        [ -f "$1" ] && tr -d '\r' <"$1" | grep -qE -- "$2" && return 0
        sleep 0.1
    done
    return 1
}

# has_line FILE TEXT: the file holds exactly this line.
has_line() { tr -d '\r' <"$1" | grep -qxF -- "$2"; }

# write_touch_script FILE PORT: one frame with TUIO on at 127.0.0.1:PORT whose
# finger goes down, moves to (0.625, 0.25) and lifts, a frame each (frames 0
# to 2); then a hand of 40 fingers goes down, moves and lifts (frames 3 to
# 5), each of its frames reported as 40 callbacks back to back.
HAND_FINGERS=40
LAST_FSEQ=5
write_touch_script() {
    cat >"$1" <<SIM
frame name="Panel/Rev2" ver=2.10 type=0 usb=7 vid=0x1FF7 pid=0x0013 xcells=150 ycells=90 xmodule=16 ymodule=16
host usb=7 display=1 tuio=1 mouse=0 rotation=0 resx=1920 resy=1080 originx=0 originy=0 port=$2 address=127.0.0.1
touch at=1500 port=$2 id=1 type=2 x=0.5 y=0.5 begin=1 commit=1
touch at=1600 port=$2 id=1 type=3 x=0.625 y=0.25 begin=1 commit=1
touch at=1700 port=$2 id=1 type=1 x=0.625 y=0.25 begin=1 commit=1
SIM
    local step at type y i
    for step in 0 1 2; do
        at=$((1800 + 50 * step)); type=$((step == 0 ? 2 : step == 1 ? 3 : 1)); y=0.$((5 + step))
        for ((i = 1; i <= HAND_FINGERS; i++)); do
            printf 'touch at=%d port=%d id=%d type=%d x=0.%02d y=%s begin=%d commit=%d\n' \
                "$at" "$2" $((100 + i)) "$type" $((2 * i)) "$y" $((i == 1 ? 1 : 0)) $((i == HAND_FINGERS ? 1 : 0))
        done
    done >>"$1"
}

# start_oscdump PORT: the TUIO peer, a real OSC receiver from liblo.
start_oscdump() {
    oscdump -L "$1" >"$TEST_TMP/osc.log" 2>&1 &
    PIDS+=($!)
    sleep 0.3
}

# The bundles of write_touch_script's gestures: creation bundles, then down
# (alive 1 and its set where it came down, at rest), move (set 1 at 0.625
# 0.25), up (alive empty); the hand's frames whole: every finger set where it
# came down, then where it moved, then none alive.
check_touch_bundles() {
    grep -E '/tuio/2Dcur .*"alive"$' "$TEST_TMP/osc.log" >/dev/null || fail "no empty cursor alive"
    grep -E '/tuio/2Dobj .*"alive"$' "$TEST_TMP/osc.log" >/dev/null || fail "no object creation bundle"
    grep -E '/tuio/2Dcur .*"fseq" -1$' "$TEST_TMP/osc.log" >/dev/null || fail "no fseq -1 at creation"
    grep -E '/tuio/2Dcur .*"alive" 1$' "$TEST_TMP/osc.log" >/dev/null || fail "no alive with session 1"
    grep -E '/tuio/2Dcur .*"set" 1 0\.625.* 0\.25' "$TEST_TMP/osc.log" >/dev/null || fail "no set for session 1"
    grep -E '/tuio/2Dcur .*"fseq" 0$' "$TEST_TMP/osc.log" >/dev/null || fail "no fseq 0"
    grep -E '/tuio/2Dcur .*"set" 1 0\.50* 0\.50* 0\.0* 0\.0* 0\.0*$' "$TEST_TMP/osc.log" >/dev/null ||
        fail "no set for session 1 in the frame that added it"
    # oscdump prints each message of a bundle behind the same receive stamp.
    python3 - "$TEST_TMP/osc.log" "$HAND_FINGERS" <<'PY' || fail "the hand's frames did not arrive whole"
import re, sys
fingers = int(sys.argv[2])
datagrams = {}
for line in open(sys.argv[1], errors="replace"):
    parts = line.split()
    if len(parts) >= 4 and parts[1] == "/tuio/2Dcur":
        datagrams.setdefault(parts[0], []).append(parts[3:])
sets, alive = {}, {}
for messages in datagrams.values():
    fseq = next(int(m[1]) for m in messages if m[0] == '"fseq"')
    for m in messages:
        if m[0] == '"alive"':
            alive[fseq] = [int(v) for v in m[1:]]
        if m[0] == '"set"':
            sets.setdefault(fseq, []).append((int(m[1]), float(m[2]), float(m[3])))
hand = list(range(2, 2 + fingers))
want = {3: 0.5, 4: 0.6}
ok = True
for fseq, y in want.items():
    got = sorted(sets.get(fseq, []))
    expected = [(s, round(0.02 * (s - 1), 6), y) for s in hand]
    if alive.get(fseq) != hand or [(s, round(x, 6), round(yy, 6)) for s, x, yy in got] != expected:
        print(f"frame {fseq}: alive {alive.get(fseq)}, sets {got}")
        ok = False
if alive.get(5) != [] or sets.get(5):
    print(f"frame 5: alive {alive.get(5)}, sets {sets.get(5)}")
    ok = False
sys.exit(0 if ok else 1)
PY
}

# After the last frame nobody touches the frame: the service keeps telling
# the TUIO peer that nothing is alive, a cursor bundle under "fseq" -1 once a
# second, so a peer that lost the last touch up still drops its cursor.
idle_keepalives_after_last_frame() {
    tr -d '\r' <"$TEST_TMP/osc.log" | awk -v last="$LAST_FSEQ" '
        /\/tuio\/2Dcur .*"alive"/ { alive = $0 }
        /\/tuio\/2Dcur .*"fseq"/ {
            if ($NF == last) { seen = 1; n = 0 }
            else if (seen && $NF == -1 && alive ~ /"alive"$/) n++
        }
        END { print n + 0 }'
}
check_idle_keepalives() {
    local deadline=$((SECONDS + 15))
    while [ "$(idle_keepalives_after_last_frame)" -lt 2 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no empty alive under fseq -1 once a second after the last frame"
        sleep 0.2
    done
}
