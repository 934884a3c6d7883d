#!/bin/bash
# VexitraController under Wine on the simulated frame library: the device
# list leaves the boot loader out, Apply sends the changed block to the
# selected frame, Edit/Setting and Delete store and delete its host
# configuration, the board opens; and a missing library ends the program
# with its two messages and exit code 0. Screenshots of each dialog.

. "$SOURCE_DIR/tests/e2e/lib_ui.sh"

# The program runs from a directory of its own with the library beside it,
# as it is installed.
ui_begin --app VexitraController.exe VexitraLib.dll

MAIN="VexitraController"

cat > "$TEST_TMP/frames.sim" << 'SIM'
# a frame in its boot loader first, then two frames in normal operation
frame name="Boot/Loader" ver=0.90 type=2 usb=3 vid=0x1FF7 pid=0x0001
frame name="Panel/Rev2" ver=2.10 type=0 usb=7 vid=0x1FF7 pid=0x0013 xcells=150 ycells=90 xmodule=16 ymodule=16
host usb=7 display=1 tuio=1 mouse=1 rotation=0 resx=1920 resy=1080 originx=0 originy=0 port=3333 address=127.0.0.1 usbport="Port_#0001.Hub_#0002"
frame name="Wall/Rev3" ver=3.01 type=0 usb=9 vid=0x1FF7 pid=0x0014 xcells=200 ycells=120 xmodule=16 ymodule=16
host usb=9 display=2 tuio=0 mouse=0 rotation=1 resx=1280 resy=1024 originx=1920 originy=0 port=3334 address=192.168.0.10 usbport="Port_#0003.Hub_#0002"
SIM
export VEXITRA_SIM="$TEST_TMP/frames.sim"
export VEXITRA_SIM_HOME="$TEST_TMP/home"
export VEXITRA_SIM_LOG="$TEST_TMP/calls.log"
mkdir -p "$VEXITRA_SIM_HOME"

WIN_BIN="$APP" start_program VexitraController.exe
CONTROLLER_PID=$PROGRAM_PID
ui wait "$MAIN" 30000 || { echo "FAIL: the main dialog never appeared" >&2; exit 1; }

# Two rows, each with its own frame's texts; the boot loader is left out.
expected_rows=$'7\tPanel/Rev2\t2.10\tY\tY\t1\t1920 x 1080\t0 , 0\t0\tPort_#0001.Hub_#0002\n9\tWall/Rev3\t3.01\tN\tN\t2\t1280 x 1024\t1920 , 0\t90\tPort_#0003.Hub_#0002'
rows=""
for _ in $(seq 1 50); do
    rows=$(ui rows "$MAIN" 1004)
    [ "$rows" = "$expected_rows" ] && break
    sleep 0.2
done
expect_eq "$expected_rows" "$rows" "device list" || bad "device list"

# Row 0 is selected on the rebuild and its block fills the panel.
for _ in $(seq 1 50); do
    [ "$(word enabled "$(ui state "$MAIN" 1008)")" = 1 ] && break
    sleep 0.2
done
expect_eq "1" "$(word enabled "$(ui state "$MAIN" 1008)")" "panel enabled after selection" || bad "panel"
expect_eq "1" "$(word checked "$(ui state "$MAIN" 1005)")" "Auto mode shown" || bad "mode shown"
grep -q '^getAllTouchParam 7$' "$VEXITRA_SIM_LOG" || bad "no getAllTouchParam for the first row"
screenshot controller-main
expect_eq "0" "$(word visible "$(ui state "$MAIN" 1032)")" "Current param Fix under the plain name" ||
    bad "Current param Fix shown without the expert name"

# Touch Mode "Mouse", then Apply: the block goes to frame 7 with byte 9 = 3.
ui click "$MAIN" 1008 || bad "click Mouse"
ui click "$MAIN" 1026 || bad "click Apply"
box=$(ui msgbox-answer OK 10000) || bad "no box after Apply"
expect_eq "Complete!" "$(field text "$box")" "Apply box" || bad "Apply box text"
expect_eq "$MAIN" "$(field caption "$box")" "Apply box caption" || bad "Apply box caption"
sent=$(grep '^setAllTouchParam 7 ' "$VEXITRA_SIM_LOG" | tail -n1 | cut -d' ' -f3)
expect_eq 170 "${#sent}" "block length in hex digits" || bad "setAllTouchParam block"
expect_eq "03" "${sent:18:2}" "TouchMode byte" || bad "TouchMode not sent as 3"
grep -q '^allfirmWareParamSet 7$' "$VEXITRA_SIM_LOG" || bad "no allfirmWareParamSet 7"
set_line=$(grep -n '^setAllTouchParam 7 ' "$VEXITRA_SIM_LOG" | tail -n1 | cut -d: -f1)
take_line=$(grep -n '^allfirmWareParamSet 7$' "$VEXITRA_SIM_LOG" | tail -n1 | cut -d: -f1)
[ -n "$set_line" ] && [ -n "$take_line" ] && [ "$set_line" -lt "$take_line" ] || bad "take-over before the block"

# A real click on the second row selects frame 9.
ui clickrow "$MAIN" 1004 1 > /dev/null || bad "clickrow"
# The selection is complete once the frame's system information was asked
# for, after the pause in which the block arrives.
for _ in $(seq 1 50); do
    grep -q '^getSysInfo 9$' "$VEXITRA_SIM_LOG" && break
    sleep 0.2
done
grep -q '^getAllTouchParam 9$' "$VEXITRA_SIM_LOG" || bad "row click did not select frame 9"
grep -q '^getSysInfo 9$' "$VEXITRA_SIM_LOG" || bad "selecting frame 9 did not finish"

# Edit → new port → Setting stores frame 9's record with port 4000 (a0 0f).
ui click "$MAIN" 4 || bad "click Edit"
ui wait "Display Setting" 10000 || bad "no display setting dialog"
expect_eq "3334" "$(ui text "Display Setting" 1049)" "port shown" || bad "port text"
expect_eq "Wall/Rev3" "$(ui text "Display Setting" 1032)" "device name shown" || bad "device name"
expect_eq "192.168.0.10" "$(ui text "Display Setting" 1048)" "address shown" || bad "address"
screenshot controller-display-setting
ui settext "Display Setting" 1049 "4000" || bad "settext port"
ui click "Display Setting" 1 || bad "click Setting"
ui gone "Display Setting" 10000 || bad "display setting dialog stayed"
for _ in $(seq 1 50); do
    grep -q '^setHostConfig 9 ' "$VEXITRA_SIM_LOG" && break
    sleep 0.2
done
stored=$(grep '^setHostConfig 9 ' "$VEXITRA_SIM_LOG" | tail -n1 | cut -d' ' -f3)
expect_eq 192 "${#stored}" "record length in hex digits" || bad "setHostConfig record"
expect_eq "a00f" "${stored:24:4}" "TuioPort bytes" || bad "new port not stored"
grep -q '^\[Usb9\]' "$VEXITRA_SIM_HOME/Vexitra.ini" || bad "the store did not keep frame 9"

# Delete removes frame 9's stored record.
ui click "$MAIN" 3 || bad "click Delete"
for _ in $(seq 1 50); do
    grep -q '^setHostConfig 9 null$' "$VEXITRA_SIM_LOG" && break
    sleep 0.2
done
grep -q '^setHostConfig 9 null$' "$VEXITRA_SIM_LOG" || bad "Delete did not reach the library"

# Touch Area: a drag on the board and "OK" set the working block's area,
# and Apply sends it to the selected frame (9) in device units.
ui click "$MAIN" 1001 || bad "click Touch Area"
if ui wait "Vexitra Board" 10000 > /dev/null; then
    client=$(ui rect "Vexitra Board")
    width=$(word width "$client")
    height=$(word height "$client")
    ui drag "Vexitra Board" 500 400 100 100 8 > /dev/null || bad "drag the touch area"
    sleep 0.3
    screenshot controller-touch-area
    ui click "Vexitra Board" 7 || bad "click OK on the board"
    ui gone "Vexitra Board" 10000 || bad "board stayed open after OK"
    ui click "$MAIN" 1026 || bad "click Apply after the touch area"
    box=$(ui msgbox-answer OK 10000) || bad "no box after Apply"
    sent=$(grep '^setAllTouchParam 9 ' "$VEXITRA_SIM_LOG" | tail -n1 | cut -d' ' -f3)
    le16() { printf '%02x%02x' $(($1 & 255)) $(($1 >> 8)); }
    area="$(le16 $((100 * 16383 / width)))$(le16 $((100 * 16383 / height)))$(le16 $((500 * 16383 / width)))$(le16 $((400 * 16383 / height)))"
    expect_eq "$area" "${sent:152:16}" "TouchArea bytes on a ${width}x${height} board" || bad "touch area not sent"
else
    bad "the touch area board never appeared"
fi

# The drawing test board covers the screen; Escape... its Exit button closes it.
ui click "$MAIN" 1028 || bad "click Drawing Test"
if ui wait "Vexitra Board" 10000 > /dev/null; then
    ui drag "Vexitra Board" 200 200 600 400 10 > /dev/null || bad "drag on the board"
    sleep 0.5
    screenshot controller-board
    ui click "Vexitra Board" 6 || bad "click Exit"
    ui gone "Vexitra Board" 10000 || bad "board stayed open"
else
    bad "the board never appeared"
fi

ui click "$MAIN" 2 || bad "click Close"
wait_program_exit "$CONTROLLER_PID" 15
rc=$?
expect_eq 0 "$rc" "controller exit code" || bad "exit code after Close"

# " Current param Fix" is an operator feature: hidden under the plain name
# (checked above, before Close), shown when the name ends in the expert letter.
# Frames that come and go rebuild the list through the library's notices.
cat > "$TEST_TMP/hotplug.sim" << 'SIM'
frame name="Panel/Rev2" ver=2.10 type=0 usb=7
host tuio=1 mouse=1 resx=1920 resy=1080 port=3333 address=127.0.0.1
frame name="Late/Rev1" ver=1.00 type=0 usb=11 attached=0
host tuio=0 mouse=0 resx=800 resy=600 port=3335 address=127.0.0.1
attach at=3000 usb=11
detach at=7000 usb=11
SIM
EXPERT="$TEST_TMP/expert"
mkdir -p "$EXPERT"
cp "$WIN_BIN/VexitraControllerX.exe" "$WIN_BIN/VexitraLib.dll" "$EXPERT/"
VEXITRA_SIM="$TEST_TMP/hotplug.sim" WIN_BIN="$EXPERT" start_program VexitraControllerX.exe
EXPERT_PID=$PROGRAM_PID
ui wait "$MAIN" 30000 || bad "the expert program never appeared"
expect_eq "1" "$(word visible "$(ui state "$MAIN" 1032)")" "Current param Fix under the expert name" ||
    bad "Current param Fix hidden in expert mode"
row_count() { ui rows "$MAIN" 1004 | grep -c .; }
wait_rows() {
    local want=$1
    for _ in $(seq 1 60); do
        [ "$(row_count)" = "$want" ] && return 0
        sleep 0.2
    done
    return 1
}
wait_rows 1 || bad "one frame before the attach"
wait_rows 2 || bad "the attached frame never appeared"
expect_contains "Late/Rev1" "$(ui rows "$MAIN" 1004)" "list after attach" || bad "attached frame's row"
wait_rows 1 || bad "the detached frame stayed"
ui click "$MAIN" 2 || bad "click Close (expert)"
wait_program_exit "$EXPERT_PID" 15 || bad "expert program exit"

# Without the library: the two messages, then exit code 0.
NOLIB="$TEST_TMP/nolib"
mkdir -p "$NOLIB"
cp "$WIN_BIN/VexitraController.exe" "$NOLIB/"
WIN_BIN="$NOLIB" start_program VexitraController.exe
NOLIB_PID=$PROGRAM_PID
box=$(ui msgbox-answer OK 30000) || bad "no load failure box"
expect_eq "Failed to load Vexitra USB DLL" "$(field text "$box")" "first box" || bad "load failure text"
expect_eq "Error" "$(field caption "$box")" "first box caption" || bad "load failure caption"
box=$(ui msgbox-answer OK 10000) || bad "no second box"
expect_eq "Load Dll fail" "$(field text "$box")" "second box" || bad "second box text"
expect_eq "$MAIN" "$(field caption "$box")" "second box caption" || bad "second box caption"
wait_program_exit "$NOLIB_PID" 15
rc=$?
expect_eq 0 "$rc" "exit code without the library" || bad "exit code without the library"

if [ "$failures" -ne 0 ]; then
    echo "calls seen by the library:" >&2
    cat "$VEXITRA_SIM_LOG" >&2
    exit 1
fi
echo "controller end to end: ok"
