# Helpers shared by the service end-to-end scripts (native and under Wine):
# one started-process list stopped on exit, assertions that show both logs,
# a free port, the touch script, the TUIO peer and the bundle checks.
#
#   . "$SOURCE_DIR/tests/e2e/lib_service.sh"
#
# The logs are $TEST_TMP/service.log (the service's console) and
# $TEST_TMP/osc.log (what oscdump received).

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
# finger goes down, moves to (0.625, 0.25) and lifts, a frame each.
write_touch_script() {
    cat >"$1" <<SIM
frame name="Panel/Rev2" ver=2.10 type=0 usb=7 vid=0x1FF7 pid=0x0013 xcells=150 ycells=90 xmodule=16 ymodule=16
host usb=7 display=1 tuio=1 mouse=0 rotation=0 resx=1920 resy=1080 originx=0 originy=0 port=$2 address=127.0.0.1
touch at=1500 port=$2 id=1 type=2 x=0.5 y=0.5 begin=1 commit=1
touch at=1600 port=$2 id=1 type=3 x=0.625 y=0.25 begin=1 commit=1
touch at=1700 port=$2 id=1 type=1 x=0.625 y=0.25 begin=1 commit=1
SIM
}

# start_oscdump PORT: the TUIO peer, a real OSC receiver from liblo.
start_oscdump() {
    oscdump -L "$1" >"$TEST_TMP/osc.log" 2>&1 &
    PIDS+=($!)
    sleep 0.3
}

# The bundles of write_touch_script's gesture: creation bundles, then down
# (alive 1), move (set 1 at 0.625 0.25), up (alive empty).
check_touch_bundles() {
    grep -E '/tuio/2Dcur .*"alive"$' "$TEST_TMP/osc.log" >/dev/null || fail "no empty cursor alive"
    grep -E '/tuio/2Dobj .*"alive"$' "$TEST_TMP/osc.log" >/dev/null || fail "no object creation bundle"
    grep -E '/tuio/2Dcur .*"fseq" -1$' "$TEST_TMP/osc.log" >/dev/null || fail "no fseq -1 at creation"
    grep -E '/tuio/2Dcur .*"alive" 1$' "$TEST_TMP/osc.log" >/dev/null || fail "no alive with session 1"
    grep -E '/tuio/2Dcur .*"set" 1 0\.625.* 0\.25' "$TEST_TMP/osc.log" >/dev/null || fail "no set for session 1"
    grep -E '/tuio/2Dcur .*"fseq" 0$' "$TEST_TMP/osc.log" >/dev/null || fail "no fseq 0"
}
