#!/usr/bin/env bash
# Mouse emulation of VexitraService under Xvfb: the simulated library's mouse
# events move the X pointer, and a quick second press close to the first
# lands on the first (press snap), while a press after a tick does not.
# Run three ways: the native service; the native service with --touch-input
# (Linux has no touch injection); and VexitraService.exe under Wine with
# --touch-input (Wine has none either). The last two must say so and then
# emulate the mouse exactly as without the option.
set -u

NATIVE_SERVICE="$NATIVE_BIN/VexitraService"
[ -x "$NATIVE_SERVICE" ] && [ -f "$NATIVE_BIN/VexitraLib.so" ] || { echo "native VexitraService or VexitraLib.so not built"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }

FALLBACK="Touch injection is not available: mouse emulation instead"

SERVICE_PID=
HOLDER_PID=
RUN_DIR=
cleanup() {
    [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null && wait "$SERVICE_PID" 2>/dev/null
    SERVICE_PID=
    xdotool mouseup 1 2>/dev/null
}
trap 'cleanup; [ -n "$HOLDER_PID" ] && kill "$HOLDER_PID" 2>/dev/null' EXIT

fail() { echo "FAIL ($RUN_NAME): $*"; echo "--- service output"; cat "$RUN_DIR/service.log"; echo "--- pointer trace"; uniq "$RUN_DIR/pointer.log"; exit 1; }

pointer() { xdotool getmouselocation 2>/dev/null | sed -E 's/^x:([0-9]+) y:([0-9]+).*/\1 \2/'; }

# Mouse events are timed from the callback's registration; the tick thread
# starts about 1 s later and ticks once a second, so presses 100 ms apart in
# the middle of a second share a tick period, and a press 4 s later does not.
# Each position stays at least 1.5 s: on a loaded machine one sample of the
# pointer (an xdotool run) can take most of a second.
# write_script FILE [OFFSET_MS]: the events, all OFFSET_MS later (a whole
# number of seconds keeps them in the same place of the tick rhythm).
write_script() {
    local offset=${2:-0}
    cat >"$1" <<SIM
frame name="Panel/Rev2" ver=2.10 type=0 usb=7 vid=0x1FF7 pid=0x0013 xcells=150 ycells=90 xmodule=16 ymodule=16
host usb=7 display=1 tuio=0 mouse=1 rotation=0 resx=1280 resy=1024 originx=0 originy=0 port=3333 address=127.0.0.1
mouse at=$((offset + 1500)) type=3 x=100 y=200
mouse at=$((offset + 3400)) type=2 x=300 y=300
mouse at=$((offset + 3450)) type=1 x=300 y=300
mouse at=$((offset + 3500)) type=2 x=310 y=305
mouse at=$((offset + 6000)) type=1 x=310 y=305
mouse at=$((offset + 7500)) type=2 x=302 y=301
mouse at=$((offset + 7600)) type=1 x=302 y=301
SIM
}

# mouse_run NAME FALLBACK_EXPECTED OFFSET_MS COMMAND...: runs the service in
# a directory of its own and checks where the pointer went.
mouse_run() {
    RUN_NAME=$1
    local expect_fallback=$2 offset=$3
    shift 3
    RUN_DIR="$TEST_TMP/$RUN_NAME"
    mkdir -p "$RUN_DIR"
    write_script "$RUN_DIR/sim.txt" "$offset"

    # The pointer starts away from every spot the script uses.
    xdotool mousemove 5 5

    (cd "$RUN_DIR" && VEXITRA_SIM="$RUN_DIR/sim.txt" VEXITRA_SIM_HOME="$RUN_DIR" exec "$@") \
        >"$RUN_DIR/service.log" 2>"$RUN_DIR/service.err" &
    SERVICE_PID=$!

    # Sample the pointer until the last press has landed (or time runs out;
    # Wine may take several seconds to start).
    : >"$RUN_DIR/pointer.log"
    : >"$RUN_DIR/pointer-ms.log"  # when each sample was taken, line by line
    local deadline=$((SECONDS + 45)) p
    while [ "$SECONDS" -lt "$deadline" ]; do
        p=$(pointer)
        echo "$p" >>"$RUN_DIR/pointer.log"
        echo $(($(date +%s%N) / 1000000)) >>"$RUN_DIR/pointer-ms.log"
        [ "$p" = "302 301" ] && break
        sleep 0.05
    done

    local log
    log=$(tr -d '\r' <"$RUN_DIR/service.log")
    grep -q "Mouse injection is off" <<<"$log" && fail "injection is off"
    if [ "$expect_fallback" = 1 ]; then
        [ "$(grep -cxF "$FALLBACK" <<<"$log")" -eq 1 ] || fail "not one line \"$FALLBACK\""
    else
        grep -qF "$FALLBACK" <<<"$log" && fail "fallback line without the option"
    fi
    grep -qx "100 200" "$RUN_DIR/pointer.log" || fail "the move did not reach 100,200"
    grep -qx "300 300" "$RUN_DIR/pointer.log" || fail "the first press did not reach 300,300"
    # The second press (310,305) snapped onto the first; the release at 6000
    # then moved the pointer to where it was reported.
    grep -qx "310 305" "$RUN_DIR/pointer.log" || fail "the release after the snapped press did not reach 310,305"
    local first310 last300 first300 held
    first310=$(grep -nx "310 305" "$RUN_DIR/pointer.log" | head -1 | cut -d: -f1)
    last300=$(grep -nx "300 300" "$RUN_DIR/pointer.log" | tail -1 | cut -d: -f1)
    # The pointer stayed on 300,300 from the first press (3400) through the
    # snapped one (3500) until the release (6000): well over a second.
    # Unsnapped, it would have left after 100 ms. Measured in time, not in
    # samples: on a busy machine each sample (an xdotool run) can take a good
    # part of a second.
    first300=$(grep -nx "300 300" "$RUN_DIR/pointer.log" | head -1 | cut -d: -f1)
    held=$(($(sed -n "${first310}p" "$RUN_DIR/pointer-ms.log") - $(sed -n "${first300}p" "$RUN_DIR/pointer-ms.log")))
    [ "$last300" -lt "$first310" ] || fail "pointer went back to 300,300 after 310,305"
    [ "$held" -ge 1500 ] || fail "the snapped press was not held at 300,300 (seen there for $held ms)"
    [ "$(pointer)" = "302 301" ] || fail "the press after a tick was moved (pointer at $(pointer))"

    cleanup
    echo "service mouse ($RUN_NAME): ok"
}

mouse_run native 0 0 "$NATIVE_SERVICE"
mouse_run native-touch-input 1 0 "$NATIVE_SERVICE" --touch-input

if [ -f "${WIN_BIN:-}/VexitraService.exe" ] && [ -f "$WIN_BIN/VexitraLib.dll" ] && command -v wine >/dev/null; then
    mkdir -p "$TEST_TMP/wine-bin"
    cp "$WIN_BIN/VexitraService.exe" "$WIN_BIN/VexitraLib.dll" "$TEST_TMP/wine-bin/"
    # A process that starts while Wine's desktop is still coming up (seconds
    # on a loaded machine) may be left without the X11 driver, and its
    # SetCursorPos then moves nothing. A window kept open meanwhile holds the
    # desktop up for the service.
    wine notepad.exe >/dev/null 2>&1 &
    HOLDER_PID=$!
    deadline=$((SECONDS + 60))
    until xdotool search --name Notepad >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || { echo "FAIL: Wine's desktop did not come up"; exit 1; }
        sleep 0.2
    done
    mouse_run wine-touch-input 1 0 wine "$TEST_TMP/wine-bin/VexitraService.exe" --touch-input
    kill "$HOLDER_PID" 2>/dev/null
    wait "$HOLDER_PID" 2>/dev/null
else
    echo "service mouse (wine-touch-input): skipped, Windows service or wine missing"
fi

echo "service mouse: ok"
