#!/bin/bash
# VexitraController under Wine: a frame that comes or goes while a handler
# pauses. The simulated library makes each change at a call of the handler
# itself and sends its notice from a thread of its own, without waiting for
# the window's thread to take it; the handler lets sent messages in only while it
# pauses, so the notice arrives in the pause that follows the call, on every
# run. The handler must finish with the frame it began with, and the list
# (row 0 selected) must follow the change only afterwards.
#
#   selecting frame 5: frame 9 attaches;
#   selecting frame 9: frame 5 detaches;
#   Apply to frame 9:  frame 5 attaches again; the block written is frame
#                      9's own with the operator's "Mouse" in it.

export UI_TIMEOUT=${UI_TIMEOUT:-60}
. "$SOURCE_DIR/tests/e2e/lib_ui.sh"

ui_begin --app VexitraController.exe VexitraLib.dll

MAIN="VexitraController"
LIST=1004

cat > "$TEST_TMP/frames.sim" << 'SIM'
frame name="Panel/Rev2" ver=2.10 usb=7
frame name="Wall/Rev3" ver=3.01 usb=9 attached=0
frame name="Desk/Rev1" ver=1.00 usb=5
attach at=0 usb=9 after="getAllTouchParam 5" sent=1
detach at=0 usb=5 after="getAllTouchParam 9" sent=1
attach at=0 usb=5 after="getTouchParam 9" sent=1
SIM
export VEXITRA_SIM="$TEST_TMP/frames.sim"
export VEXITRA_SIM_HOME="$TEST_TMP/home"
export VEXITRA_SIM_LOG="$TEST_TMP/calls.log"
mkdir -p "$VEXITRA_SIM_HOME"

# The frame requests in the log from line $1 on, "getDeviceinfo 0" where the
# list is read again.
requests_since() {
    tail -n +"$1" "$VEXITRA_SIM_LOG" |
        grep -E '^((getAllTouchParam|getSysInfo|getTouchParam|setAllTouchParam|allfirmWareParamSet) |getDeviceinfo 0$)' |
        cut -d' ' -f1,2
}
# Waits up to ~10 s for the requests since line $1 to end with $2.
wait_requests() {
    local mark=$1 last=$2
    for _ in $(seq 1 50); do
        [ "$(requests_since "$mark" | tail -n 1)" = "$last" ] && return 0
        sleep 0.2
    done
    return 1
}
# Waits up to ~10 s for the device list's usbindexNo column to read $1.
wait_rows() {
    local expected=$1 rows=""
    for _ in $(seq 1 50); do
        rows=$(ui rows "$MAIN" "$LIST" | cut -f1 | paste -sd' ')
        [ "$rows" = "$expected" ] && break
        sleep 0.2
    done
    printf '%s\n' "$rows"
}
# One case: $1 names it, $2 is the log mark, $3 the requests expected since.
check_requests() {
    local what=$1 mark=$2 expected=$3
    local last=${expected##*$'\n'}
    wait_requests "$mark" "$last" || true
    expect_eq "$expected" "$(requests_since "$mark")" "$what: requests" || bad "$what"
}

cd "$APP" || exit 1
started=$SECONDS
WIN_BIN="$APP" start_program VexitraController.exe
CONTROLLER_PID=$PROGRAM_PID
ui wait "$MAIN" 30000 || { echo "FAIL: the main dialog never appeared" >&2; exit 1; }
expect_eq "7 5" "$(wait_rows "7 5")" "device list at start" || bad "device list at start"
wait_log '^getSysInfo 7$' || bad "start-up selection of frame 7 did not finish"

# Frame 9 attaches while frame 5 is selected.
mark=$(($(log_lines) + 1))
ui clickrow "$MAIN" "$LIST" 1 > /dev/null || bad "click row 1 (frame 5)"
check_requests "attach in the selection of frame 5" "$mark" \
    $'getAllTouchParam 5\ngetSysInfo 5\ngetDeviceinfo 0\ngetAllTouchParam 7\ngetSysInfo 7'
expect_eq "7 9 5" "$(wait_rows "7 9 5")" "the attached frame listed after the selection" ||
    bad "attached frame not listed"

# Frame 5 detaches while frame 9 is selected.
mark=$(($(log_lines) + 1))
ui clickrow "$MAIN" "$LIST" 1 > /dev/null || bad "click row 1 (frame 9)"
check_requests "detach in the selection of frame 9" "$mark" \
    $'getAllTouchParam 9\ngetSysInfo 9\ngetDeviceinfo 0\ngetAllTouchParam 7\ngetSysInfo 7'
expect_eq "7 9" "$(wait_rows "7 9")" "the detached frame gone after the selection" ||
    bad "detached frame still listed"

# Frame 5 attaches again while Apply writes frame 9's block.
mark=$(($(log_lines) + 1))
ui clickrow "$MAIN" "$LIST" 1 > /dev/null || bad "click row 1 (frame 9) again"
wait_requests "$mark" "getSysInfo 9" || bad "selecting frame 9 again did not finish"
ui click "$MAIN" 1008 || bad "click Mouse"
ui click "$MAIN" 1026 || bad "click Apply"
box=$(ui msgbox-answer OK 10000) || bad "no box after Apply"
expect_eq "Complete!" "$(field text "$box")" "Apply box" || bad "Apply box text"
check_requests "attach in Apply's pause" "$mark" \
    $'getAllTouchParam 9\ngetSysInfo 9\ngetTouchParam 9\nsetAllTouchParam 9\nallfirmWareParamSet 9\ngetDeviceinfo 0\ngetAllTouchParam 7\ngetSysInfo 7'
sent=$(grep '^setAllTouchParam 9 ' "$VEXITRA_SIM_LOG" | tail -n 1 | cut -d' ' -f3)
expect_eq "03" "${sent:18:2}" "TouchMode byte written to frame 9" || bad "the operator's Mouse was lost"
expect_eq "7 9 5" "$(wait_rows "7 9 5")" "the attached frame listed after Apply" ||
    bad "attached frame not listed after Apply"

ui close "$MAIN" || bad "close the main window"
wait_program_exit "$CONTROLLER_PID" 30
expect_eq 0 "$?" "exit code" || bad "exit code after closing"
echo "controller run: $((SECONDS - started)) s"

if [ "$failures" -ne 0 ]; then
    echo "calls seen by the library:" >&2
    tail -n 60 "$VEXITRA_SIM_LOG" >&2
    exit 1
fi
echo "controller selection and Apply during device changes: ok"
