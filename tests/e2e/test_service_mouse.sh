#!/usr/bin/env bash
# Mouse emulation of the native VexitraService under Xvfb: the simulated
# library's mouse events move the X pointer, and a quick second press close to
# the first lands on the first (press snap), while a press after a tick does not.
set -u

SERVICE="$NATIVE_BIN/VexitraService"
[ -x "$SERVICE" ] && [ -f "$NATIVE_BIN/VexitraLib.so" ] || { echo "native VexitraService or VexitraLib.so not built"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }

SERVICE_PID=
cleanup() {
    [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null && wait "$SERVICE_PID" 2>/dev/null
    xdotool mouseup 1 2>/dev/null
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "--- service output"; cat "$TEST_TMP/service.log"; echo "--- pointer trace"; uniq "$TEST_TMP/pointer.log"; exit 1; }

pointer() { xdotool getmouselocation 2>/dev/null | sed -E 's/^x:([0-9]+) y:([0-9]+).*/\1 \2/'; }

# The pointer starts away from every spot the script uses.
xdotool mousemove 5 5

# Mouse events are timed from the callback's registration; the tick thread
# starts about 1 s later and ticks once a second, so presses 100 ms apart in
# the middle of a second share a tick period, and a press 2 s later does not.
cat >"$TEST_TMP/sim.txt" <<'SIM'
frame name="Panel/Rev2" ver=2.10 type=0 usb=7 vid=0x1FF7 pid=0x0013 xcells=150 ycells=90 xmodule=16 ymodule=16
host usb=7 display=1 tuio=0 mouse=1 rotation=0 resx=1280 resy=1024 originx=0 originy=0 port=3333 address=127.0.0.1
mouse at=1500 type=3 x=100 y=200
mouse at=3400 type=2 x=300 y=300
mouse at=3450 type=1 x=300 y=300
mouse at=3500 type=2 x=310 y=305
mouse at=6000 type=1 x=310 y=305
mouse at=6500 type=2 x=302 y=301
mouse at=6600 type=1 x=302 y=301
SIM

cd "$TEST_TMP" || exit 1
VEXITRA_SIM="$TEST_TMP/sim.txt" VEXITRA_SIM_HOME="$TEST_TMP" "$SERVICE" >"$TEST_TMP/service.log" 2>&1 &
SERVICE_PID=$!

# Sample the pointer until the last press has landed (or time runs out).
: >"$TEST_TMP/pointer.log"
: >"$TEST_TMP/pointer-ms.log"  # when each sample was taken, line by line
deadline=$((SECONDS + 20))
while [ "$SECONDS" -lt "$deadline" ]; do
    p=$(pointer)
    echo "$p" >>"$TEST_TMP/pointer.log"
    echo $(($(date +%s%N) / 1000000)) >>"$TEST_TMP/pointer-ms.log"
    [ "$p" = "302 301" ] && break
    sleep 0.05
done

grep -q "Mouse injection is off" "$TEST_TMP/service.log" && fail "injection is off"
grep -qx "100 200" "$TEST_TMP/pointer.log" || fail "the move did not reach 100,200"
grep -qx "300 300" "$TEST_TMP/pointer.log" || fail "the first press did not reach 300,300"
# The second press (310,305) snapped onto the first; the release at 6000
# then moved the pointer to where it was reported.
grep -qx "310 305" "$TEST_TMP/pointer.log" || fail "the release after the snapped press did not reach 310,305"
first310=$(grep -nx "310 305" "$TEST_TMP/pointer.log" | head -1 | cut -d: -f1)
last300=$(grep -nx "300 300" "$TEST_TMP/pointer.log" | tail -1 | cut -d: -f1)
# The pointer stayed on 300,300 from the first press (3400) through the
# snapped one (3500) until the release (6000): well over a second. Unsnapped,
# it would have left after 100 ms. Measured in time, not in samples: on a busy
# machine each sample (an xdotool run) can take a good part of a second.
first300=$(grep -nx "300 300" "$TEST_TMP/pointer.log" | head -1 | cut -d: -f1)
held=$(($(sed -n "${first310}p" "$TEST_TMP/pointer-ms.log") - $(sed -n "${first300}p" "$TEST_TMP/pointer-ms.log")))
[ "$last300" -lt "$first310" ] || fail "pointer went back to 300,300 after 310,305"
[ "$held" -ge 1500 ] || fail "the snapped press was not held at 300,300 (seen there for $held ms)"
[ "$(pointer)" = "302 301" ] || fail "the press after a tick was moved (pointer at $(pointer))"

echo "service mouse: ok"
