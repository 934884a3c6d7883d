#!/bin/bash
# Lumivane under Wine: a frame that comes or goes while a device selection
# pauses. The simulated library makes each change at a call of the selection
# itself and sends its notice from a thread of its own, as the library does,
# without waiting for the window's thread to take it. The selection lets sent
# messages in only while it pauses, so the notice arrives in the pause that
# follows the call, on every run. The selection must still finish with the
# frame that was clicked (its layout read, Ambient+IR asked of it), and the
# list must show the change once the selection is over.
#
#   first pause:  at the Stop of frame 7, frame 9 attaches;
#   second pause: when frame 9's layout is read, frame 5 detaches.

export UI_TIMEOUT=${UI_TIMEOUT:-60}
. "$SOURCE_DIR/tests/e2e/lib_ui.sh"

ui_begin --app LumivaneX.exe VexitraLib.dll

MAIN="Vexitra Lumivane"
LIST=1037

cat > "$TEST_TMP/frames.sim" << 'SIM'
frame name="Panel/Rev2" ver=2.10 usb=7 xcells=40 ycells=24 xmodule=16 ymodule=8
frame name="Wall/Rev3" ver=3.01 usb=9 xcells=150 ycells=90 xmodule=16 ymodule=16 attached=0
frame name="Desk/Rev1" ver=1.00 usb=5 xcells=60 ycells=30 xmodule=16 ymodule=16
attach at=0 usb=9 after="setDump 7 0" sent=1
detach at=0 usb=5 after="getSysInfo 9" sent=1
SIM
export VEXITRA_SIM="$TEST_TMP/frames.sim"
export VEXITRA_SIM_HOME="$TEST_TMP/home"
export VEXITRA_SIM_LOG="$TEST_TMP/calls.log"
mkdir -p "$VEXITRA_SIM_HOME"

# The log from line $1 on.
calls_since() { tail -n +"$1" "$VEXITRA_SIM_LOG"; }
# Waits up to ~10 s for the device list to read $1 (names, one a line).
wait_rows() {
    local expected=$1 rows=""
    for _ in $(seq 1 50); do
        rows=$(ui rows "$MAIN" "$LIST" | cut -f1)
        [ "$rows" = "$expected" ] && break
        sleep 0.2
    done
    printf '%s\n' "$rows"
}
# One selection: click row $2, wait for its Ambient+IR to frame $3, and
# check what the library heard meanwhile; $1 names the case.
select_row() {
    local what=$1 row=$2 usb=$3 mark
    mark=$(log_lines)
    ui clickrow "$MAIN" "$LIST" "$row" > /dev/null || bad "$what: clickrow"
    wait_log "^setDump $usb 1\$" || bad "$what: no Ambient+IR for frame $usb after the selection"
    expect_eq "setDump $usb 0"$'\n'"setDump $usb 1" "$(calls_since "$mark" | grep '^setDump ')" \
        "$what: mode requests of the selection" || bad "$what: mode requests"
    calls_since "$mark" | grep -q "^getSysInfo $usb\$" || bad "$what: no getSysInfo for frame $usb"
    # The list is read again only after the selection's last request.
    local order
    order=$(calls_since "$mark" | grep -E "^(setDump $usb 1|getDeviceinfo 0)\$" | head -n 1)
    expect_eq "setDump $usb 1" "$order" "$what: first of the mode request and the list's rebuild" ||
        bad "$what: the list was rebuilt inside the selection"
}

cd "$APP" || exit 1
started=$SECONDS
WIN_BIN="$APP" start_program LumivaneX.exe
SCOPE_PID=$PROGRAM_PID
ui wait "$MAIN" 30000 || { echo "FAIL: the main dialog never appeared" >&2; exit 1; }
expect_eq $'Panel/Rev2\nDesk/Rev1' "$(wait_rows $'Panel/Rev2\nDesk/Rev1')" "device list at start" ||
    bad "device list at start"

# First pause: frame 9 attaches.
select_row "attach in the first pause" 0 7
expect_eq "1" "$(word visible "$(ui state "$MAIN" 1022)")" "X module 3 of frame 7 shown" ||
    bad "frame 7's layout not taken"
expect_eq "0" "$(word visible "$(ui state "$MAIN" 1023)")" "X module 4 hidden" ||
    bad "frame 7's layout not taken"
grep -q '^\[Panel\]' "$APP/Lumivane.ini" || bad "no [Panel] section in Lumivane.ini"
expect_eq $'Panel/Rev2\nWall/Rev3\nDesk/Rev1' "$(wait_rows $'Panel/Rev2\nWall/Rev3\nDesk/Rev1')" \
    "the attached frame listed after the selection" || bad "attached frame not listed"

# Second pause: frame 5 detaches while frame 9 is being selected.
select_row "detach in the second pause" 1 9
grep -q '^\[Wall\]' "$APP/Lumivane.ini" || bad "no [Wall] section in Lumivane.ini"
expect_eq "1" "$(word visible "$(ui state "$MAIN" 1023)")" "X module 4 of frame 9 shown" ||
    bad "frame 9's layout not taken"
expect_eq $'Panel/Rev2\nWall/Rev3' "$(wait_rows $'Panel/Rev2\nWall/Rev3')" \
    "the detached frame gone after the selection" || bad "detached frame still listed"

ui close "$MAIN" || bad "close the main window"
wait_program_exit "$SCOPE_PID" 30
expect_eq 0 "$?" "exit code" || bad "exit code after closing"
echo "scope run: $((SECONDS - started)) s"

if [ "$failures" -ne 0 ]; then
    echo "calls seen by the library:" >&2
    grep -v '^setDump 0 0$' "$VEXITRA_SIM_LOG" | tail -n 60 >&2
    exit 1
fi
echo "scope selection during device changes: ok"
