#!/bin/bash
# Lumivane under Wine on the simulated frame library: the device list fills,
# a click selects a frame (Stop, then Ambient+IR), the mode buttons and the
# Dump Axis radios send their codes, the charts move with the dumps (bars,
# lines with a reference capture, a module window: screenshots of each), LED
# Check in Maximal IR lists the weak receivers of fixed levels, File Report
# writes a worksheet through the real save dialog, Auto File Save (expert
# name) writes one file per frame and a column more per cycle, and
# "Lumivane.ini" keeps the frame's layout.

# One driver call may wait for the save dialog longer than the default bound.
export UI_TIMEOUT=${UI_TIMEOUT:-150}
. "$SOURCE_DIR/tests/e2e/lib_ui.sh"

# The program runs from a directory of its own with the library beside it,
# as it is installed; its settings file lands there.
ui_begin --app Lumivane.exe LumivaneX.exe VexitraLib.dll

MAIN="Vexitra Lumivane"

# Frame 7 dumps fixed levels on its first cells: X receivers 2 and 4 are
# weak against the others, Y has none.
cat > "$TEST_TMP/frames.sim" << 'SIM'
frame name="Boot/Loader" ver=0.90 type=2 usb=3
frame name="Panel/Rev2" ver=2.10 type=0 usb=7 xcells=40 ycells=24 xmodule=16 ymodule=8 dumpms=40
levels usb=7 x=100,10,100,20,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100 y=90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90
frame name="Wall/Rev3" ver=3.01 type=0 usb=9 xcells=150 ycells=90 xmodule=16 ymodule=16
SIM
export VEXITRA_SIM="$TEST_TMP/frames.sim"
export VEXITRA_SIM_HOME="$TEST_TMP/home"
export VEXITRA_SIM_LOG="$TEST_TMP/calls.log"
mkdir -p "$VEXITRA_SIM_HOME"

# The setDump lines of the log from line $1 on.
dumps_since() { tail -n +"$1" "$VEXITRA_SIM_LOG" | grep '^setDump ' ; }

# Automatic saves go to the process's current directory: the program's own.
cd "$APP" || exit 1
WIN_BIN="$APP" start_program LumivaneX.exe
SCOPE_PID=$PROGRAM_PID
ui wait "$MAIN" 30000 || { echo "FAIL: the main dialog never appeared" >&2; exit 1; }

# The boot loader is left out; the row text is the device name.
rows=""
for _ in $(seq 1 50); do
    rows=$(ui rows "$MAIN" 1037 | cut -f1)
    [ "$rows" = $'Panel/Rev2\nWall/Rev3' ] && break
    sleep 0.2
done
expect_eq $'Panel/Rev2\nWall/Rev3' "$rows" "device list" || bad "device list"
grep -q '^setDump' "$VEXITRA_SIM_LOG" && bad "a dump was asked for before any selection"

# A click on frame 7: Stop, its layout, then Ambient+IR.
mark=$(log_lines)
ui clickrow "$MAIN" 1037 0 > /dev/null || bad "clickrow"
wait_log '^setDump 7 1$' || bad "no Ambient+IR after the selection"
expect_eq $'setDump 7 0\nsetDump 7 1' "$(dumps_since "$mark")" "codes of a selection" ||
    bad "selection codes"
grep -q '^getSysInfo 7$' "$VEXITRA_SIM_LOG" || bad "no getSysInfo for frame 7"
for _ in $(seq 1 50); do
    [ "$(ui text "$MAIN" 1045)" != "" ] && break
    sleep 0.2
done
expect_eq "1" "$(word checked "$(ui state "$MAIN" 1011)")" "Ambient+IR checked" || bad "mode button"
expect_eq "1" "$(word visible "$(ui state "$MAIN" 1022)")" "X module 3 shown" || bad "X modules"
expect_eq "0" "$(word visible "$(ui state "$MAIN" 1023)")" "X module 4 hidden" || bad "X modules"
grep -q '^\[Panel\]' "$APP/Lumivane.ini" || bad "no [Panel] section in Lumivane.ini"
grep -q '^X_MODULE_CELL=16' "$APP/Lumivane.ini" || bad "layout not kept in Lumivane.ini"

# Modes and axes: each click sends its code.
check_code() {
    local id=$1 code=$2 what=$3
    local mark
    mark=$(log_lines)
    ui click "$MAIN" "$id" || bad "click $what"
    wait_log "^setDump 7 $code\$" || true
    expect_eq "setDump 7 $code" "$(dumps_since "$((mark + 1))" | tail -n1)" "$what" || bad "$what"
}
check_code 1016 3 "IR Scope"
check_code 1060 35 "axis TR1 in IR"          # 0x23
check_code 1013 36 "Percent with TR1"        # 0x24
check_code 1015 0 "Stop"
check_code 1058 0 "axis OT in Stop"
check_code 1012 2 "Ambient"

# Live charts as bars.
check_code 1011 1 "Ambient+IR"
ui click "$MAIN" 1047 || bad "click Bar"
expect_eq "Ellipse" "$(ui text "$MAIN" 1047)" "Bar caption names the next style" || bad "Bar caption"
sleep 1
screenshot scope-bars
ui click "$MAIN" 1047 || bad "click Bar again"

# LED Check in Maximal IR: receivers 2 and 4 of X are listed.
check_code 1014 5 "Maximal IR"
ui click "$MAIN" 1018 || bad "click LED Check"
log=""
for _ in $(seq 1 50); do
    log=$(ui text "$MAIN" 1002)
    [[ "$log" == *"R:4"* ]] && break
    sleep 0.2
done
expect_contains "----------- LED Check ------------" "$log" "log heading" || bad "LED check heading"
expect_contains "X index(S:2 R:2)" "$log" "receiver 2 listed" || bad "receiver 2"
expect_contains "X index(S:4 R:4)" "$log" "receiver 4 listed" || bad "receiver 4"
if [[ "$log" == *"R:1)"* ]] || [[ "$log" == *"Y index"* ]]; then bad "a receiver listed that is not weak"; fi
screenshot scope-led-check

# Auto File Save (expert name): every frame in Maximal IR, one file each,
# a column more with every cycle, in the current directory (before the
# File Report: its save dialog moves the current directory to its choice).
ui click "$MAIN" 1055 || bad "tick Auto File Save"
for _ in $(seq 1 150); do
    [ -s "$APP/Panel_1.txt" ] && [ -s "$APP/Wall_2.txt" ] && break
    sleep 0.2
done
for f in Panel_1 Wall_2; do
    if [ -s "$APP/$f.txt" ]; then
        expect_eq "2" "$(head -n1 "$APP/$f.txt" | tr -d '\r' | awk -F'\t' '{print NF}')" "$f columns" || bad "$f.txt"
        grep -q $'^X0\t' "$APP/$f.txt" || bad "$f.txt has no X0 line"
        grep -q $'^YAvr\t' "$APP/$f.txt" || bad "$f.txt has no YAvr line"
    else
        bad "$f.txt not written"
    fi
done
grep -q '^setDump 9 5$' "$VEXITRA_SIM_LOG" || bad "frame 9 not put into Maximal IR"
ui click "$MAIN" 1055 || bad "untick Auto File Save"
ui click "$MAIN" 1055 || bad "tick Auto File Save again"
for _ in $(seq 1 150); do
    [ "$(head -n1 "$APP/Panel_1.txt" 2> /dev/null | tr -d '\r' | awk -F'\t' '{print NF}')" = 3 ] && break
    sleep 0.2
done
expect_eq "3" "$(head -n1 "$APP/Panel_1.txt" | tr -d '\r' | awk -F'\t' '{print NF}')" "a column more" ||
    bad "second save did not append a column"

# File Report through the real save dialog; a name without extension gets .xls.
ui click "$MAIN" 1043 || bad "click File Report"
# The save dialog lists a directory first; on a busy machine that takes a while.
dialog=$(ui filedialog 'Z:'"$(echo "$TEST_TMP/report" | tr / '\\')" 90000) || bad "no save dialog"
expect_eq "Export Report File As" "$(field caption "$dialog")" "save dialog title" || bad "save dialog title"
for _ in $(seq 1 150); do
    [ -s "$TEST_TMP/report.xls" ] && break
    sleep 0.2
done
if [ -s "$TEST_TMP/report.xls" ]; then
    expect_eq "0900040002001000" "$(head -c 8 "$TEST_TMP/report.xls" | xxd -p)" "BOF record" || bad "BOF"
    expect_eq "0a000000" "$(tail -c 4 "$TEST_TMP/report.xls" | xxd -p)" "EOF record" || bad "EOF"
    grep -q "X-Side" "$TEST_TMP/report.xls" || bad "report has no X-Side heading"
else
    bad "no report.xls written"
fi

# Frame 9 with its simulated signal, lines with markers, a reference
# capture under the live trace and module 2 of X.
mark=$(log_lines)
ui clickrow "$MAIN" 1037 1 > /dev/null || bad "clickrow frame 9"
wait_log '^setDump 9 1$' || bad "no Ambient+IR for frame 9"
expect_eq $'setDump 9 0\nsetDump 9 1' "$(dumps_since "$mark" | tail -n 2)" \
    "Stop and Ambient+IR go to the newly marked frame" || bad "codes for frame 9"
ui click "$MAIN" 1048 || bad "click Capture1"
sleep 1
screenshot scope-lines
ui click "$MAIN" 1021 || bad "click X module 2"
sleep 1
expect_eq "1" "$(word checked "$(ui state "$MAIN" 1021)")" "X module 2 checked" || bad "module 2"
screenshot scope-module

ui close "$MAIN" || bad "close the main window"
wait_program_exit "$SCOPE_PID" 30
rc=$?
expect_eq 0 "$rc" "exit code" || bad "exit code after closing"
grep -q '^setDump 0 0$' "$VEXITRA_SIM_LOG" || bad "no setDump 0 0 at shutdown"

# Under the plain name: no Auto File Save and no Dump Axis group; the
# system menu's About item opens the About box.
WIN_BIN="$APP" start_program Lumivane.exe
PLAIN_PID=$PROGRAM_PID
ui wait "$MAIN" 30000 || bad "the plain program never appeared"
expect_eq "0" "$(word visible "$(ui state "$MAIN" 1055)")" "Auto File Save under the plain name" ||
    bad "Auto File Save shown without the expert name"
expect_eq "0" "$(word visible "$(ui state "$MAIN" 1058)")" "Dump Axis under the plain name" ||
    bad "Dump Axis shown without the expert name"
ui syscommand "$MAIN" 16 || bad "About item"
if ui wait "Lumivane About" 20000; then
    ui close "Lumivane About" || bad "close the About box"
    ui gone "Lumivane About" 20000 || bad "About box stayed"
else
    bad "no About box"
fi
ui close "$MAIN" || bad "close the plain program"
wait_program_exit "$PLAIN_PID" 30 || bad "plain program exit"

if [ "$failures" -ne 0 ]; then
    echo "calls seen by the library:" >&2
    tail -n 60 "$VEXITRA_SIM_LOG" >&2
    exit 1
fi
echo "scope end to end: ok"
