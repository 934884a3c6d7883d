#!/bin/bash
# The Win32 dialog shell and the UI driver, proven on the demo dialog: texts,
# buttons, radios, message boxes, list rows and a real click on one, the IP
# address control, rich edits, timers, a handler that throws, a file dialog,
# drawing through the GDI canvas, and closing.

. "$SOURCE_DIR/tests/e2e/lib_ui.sh"

ui_begin dialogdemo.exe

CAPTION="Vexitra Dialog Demo"

start_program dialogdemo.exe
ui wait "$CAPTION" 30000 || { echo "FAIL: the demo window never appeared" >&2; exit 1; }

# Texts both ways, and a handler reading what the driver typed.
ui settext "$CAPTION" 1002 "hello world" || bad "settext"
expect_eq "hello world" "$(ui text "$CAPTION" 1002)" "edit text" || bad "text round trip"
ui click "$CAPTION" 1003 || bad "click Echo"
expect_eq "echo:hello world" "$(ui text "$CAPTION" 1004)" "echo" || bad "echo handler"
expect_eq "dialogdemo" "$(ui text "$CAPTION" 1018)" "application name" || bad "applicationName"

# Radios of one group exclude each other; the check box toggles.
expect_eq "checked=1 enabled=1 visible=1" "$(ui state "$CAPTION" 1006)" "first radio" || bad "initial radio"
ui click "$CAPTION" 1007 || bad "click Beta"
expect_eq "1" "$(word checked "$(ui state "$CAPTION" 1007)")" "Beta checked" || bad "radio B"
expect_eq "0" "$(word checked "$(ui state "$CAPTION" 1006)")" "Alpha unchecked" || bad "radio A"
expect_eq "radio=B" "$(ui text "$CAPTION" 1004)" "radio handler" || bad "radio handler"
ui click "$CAPTION" 1008 || bad "click check box"
expect_eq "check=1" "$(ui text "$CAPTION" 1004)" "check handler" || bad "check handler"

# A message box opened by a handler: the click returns while the box is up,
# and the dialog beneath takes no clicks until it is answered.
ui click "$CAPTION" 1005 || bad "click Message"
box=$(ui msgbox 10000) || bad "no message box"
ui click "$CAPTION" 1003 2> /dev/null && bad "clicked through a modal box"
expect_eq "Demo box" "$(field caption "$box")" "box caption" || bad "box caption"
expect_eq "Hello from the demo" "$(field text "$box")" "box text" || bad "box text"
ui answer OK || bad "answer OK"
ui waittext "$CAPTION" 1004 "box=1" 5000 > /dev/null || bad "box result"

# A box without a caption of its own carries the program's name.
ui click "$CAPTION" 1021 || bad "click Ask"
box=$(ui msgbox-answer No 10000) || bad "msgbox-answer"
expect_eq "dialogdemo" "$(field caption "$box")" "default caption" || bad "default caption"
expect_eq "Proceed?" "$(field text "$box")" "ask text" || bad "ask text"
ui waittext "$CAPTION" 1004 "ask=7" 5000 > /dev/null || bad "No result"

# List rows, then a real mouse click on the second one.
expect_eq $'alpha\t1\nbeta\t2\ngamma\t3' "$(ui rows "$CAPTION" 1001)" "list rows" || bad "rows"
ui clickrow "$CAPTION" 1001 1 > /dev/null || bad "clickrow"
ui waittext "$CAPTION" 1012 "beta data=200 mark=1" 5000 > /dev/null || bad "row click notification"

# IP address control, set and read back through the host.
expect_eq "192.168.0.1" "$(ui text "$CAPTION" 1009)" "initial address" || bad "setIpAddress at start"
ui settext "$CAPTION" 1002 "10.20.30.40" || bad "settext address"
ui click "$CAPTION" 1010 || bad "click Set IP"
expect_eq "10.20.30.40" "$(ui text "$CAPTION" 1009)" "address shown" || bad "setIpAddress"
ui click "$CAPTION" 1011 || bad "click Get IP"
expect_eq "ip=10.20.30.40" "$(ui text "$CAPTION" 1004)" "address read" || bad "ipAddress"

# Both rich edit versions take appended lines; the progress bar follows.
ui click "$CAPTION" 1014 || bad "click Log"
ui click "$CAPTION" 1014 || bad "click Log again"
expect_eq "progress=2" "$(ui text "$CAPTION" 1025)" "progress" || bad "progress bar"
log=$(ui text "$CAPTION" 1013)
expect_contains "line 1" "$log" "rich edit 2" && expect_contains "line 2" "$log" "rich edit 2" || bad "richAppend v2"
log1=$(ui text "$CAPTION" 1019)
expect_contains "line 2" "$log1" "rich edit 1" || bad "richAppend v1"

# The tick timer stops itself after five ticks.
ui waittext "$CAPTION" 1023 "ticks=5" 5000 > /dev/null || bad "timer"

# A button made at run time reaches the handlers like any other.
ui click "$CAPTION" 1020 || bad "click runtime button"
expect_eq "runtime" "$(ui text "$CAPTION" 1004)" "runtime button" || bad "createButton"

# A throwing handler is reported on the trace; the program carries on.
ui click "$CAPTION" 1024 || bad "click Throw"
ui click "$CAPTION" 1003 || bad "click after the throw"
expect_eq "echo:10.20.30.40" "$(ui text "$CAPTION" 1004)" "after the throw" || bad "program survived"
expect_contains "[Dialog] command handler failed: demo failure" "$(cat "$TEST_TMP/dialogdemo.out")" \
    "trace" || bad "exception trace"

# The common open dialog, filled in by the driver.
echo sample > "$TEST_TMP/pick.txt"
winpath="Z:${TEST_TMP//\//\\}\\pick.txt"
ui click "$CAPTION" 1017 || bad "click Open"
ui filedialog "$winpath" 15000 > /dev/null || bad "filedialog"
opened=$(ui waittext "$CAPTION" 1004 "open=$winpath" 5000) || opened=$(ui text "$CAPTION" 1004)
expect_contains "pick.txt" "$opened" "chosen file" || bad "openFileDialog"

# The save dialog with its own title; the default extension is added.
savepath="Z:${TEST_TMP//\//\\}\\report"
ui click "$CAPTION" 1022 || bad "click Save"
dialog=$(ui filedialog "$savepath" 15000) || bad "save filedialog"
expect_eq "Export Demo File As" "$(field caption "$dialog")" "save dialog title" || bad "saveFileDialogTitled"
saved=$(ui waittext "$CAPTION" 1004 "save=$savepath.txt" 5000) || saved=$(ui text "$CAPTION" 1004)
expect_contains "report.txt" "$saved" "saved file" || bad "saveFileDialog default extension"

# What OnPaint drew: a blue square with a yellow disc, 60 pixels wide, its
# corner 70 pixels left of and 110 above the client's lower right corner.
area=$(ui rect "$CAPTION") || bad "rect"
cx=$(word x "$area"); cy=$(word y "$area")
cw=$(word width "$area"); ch=$(word height "$area")
sleep 0.5
screenshot dialog_shell || bad "screenshot"
if [ -f "$TEST_TMP/dialog_shell.png" ] && [ -n "$cx" ]; then
    left=$((cx + cw - 70)); top=$((cy + ch - 110))
    expect_eq "0,0,255" "$(pixel_rgb "$TEST_TMP/dialog_shell.png" $((left + 3)) $((top + 3)))" \
        "buffer fill" || bad "GDI buffer and blit"
    expect_eq "255,255,0" "$(pixel_rgb "$TEST_TMP/dialog_shell.png" $((left + 30)) $((top + 30)))" \
        "ellipse fill" || bad "GDI ellipse"
fi

# A child dialog run modally. With "Option" ticked it opens maximised, over
# the whole screen (no window manager keeps a work area).
ui click "$CAPTION" 1026 || bad "click Board (maximised)"
ui wait "Demo Board" 10000 || bad "maximised board window"
sleep 0.5
place=$(ui rect "Demo Board")
[ "$(word x "$place")" = 0 ] && [ "$(word y "$place")" = 0 ] && [ "$(word width "$place")" -gt 700 ] \
    || bad "board not maximised: $place"
[ $(( $(word style "$(ui styles "Demo Board")") & 0x01000000 )) -ne 0 ] || bad "no WS_MAXIMIZE"
# Its fill, drawn once while initialising, reaches the far corner.
screenshot board_maximized || bad "maximised board screenshot"
if [ -f "$TEST_TMP/board_maximized.png" ]; then
    expect_eq "0,0,128" "$(pixel_rgb "$TEST_TMP/board_maximized.png" \
        $(( $(word width "$place") - 200 )) $(( $(word height "$place") - 200 )))" \
        "far corner" || bad "board drawn at its maximised size"
fi
ui key "Demo Board" Escape || bad "Escape (maximised)"
ui gone "Demo Board" 5000 || bad "maximised board still open"
ui click "$CAPTION" 1008 || bad "untick Option"

# Without it: a layered, top-most pop-up placed in desktop pixels, its run-time button kept in the corner on resize, strokes drawn
# through the client canvas as the mouse moves.
ui click "$CAPTION" 1026 || bad "click Board"
ui wait "Demo Board" 10000 || bad "board window"
exstyle=$(word exstyle "$(ui styles "Demo Board")")
[ $(( ${exstyle:-0} & 0x80000 )) -ne 0 ] || bad "board not layered ($exstyle)"
[ $(( ${exstyle:-0} & 0x8 )) -ne 0 ] || bad "board not top-most ($exstyle)"
expect_eq "x=660 y=60 width=400 height=300" "$(ui rect "Demo Board")" "board place" || bad "placeWindow"
expect_eq "x=965 y=295 width=80 height=50" "$(ui rect "Demo Board" 6)" "Exit button" || bad "OnSize/moveControl"
ui drag "Demo Board" 50 50 200 150 8 || bad "drag"
ui waittext "Demo Board" 1101 "down 50,50 up 200,150 moved" 5000 > /dev/null || bad "mouse routing"
screenshot board || bad "board screenshot"
if [ -f "$TEST_TMP/board.png" ]; then
    expect_eq "255,255,255" "$(pixel_rgb "$TEST_TMP/board.png" $((660 + 125)) $((60 + 100)))" \
        "stroke pixel" || bad "clientCanvas stroke"
fi
# Escape reaches the board as the cancel command, which ends it.
ui key "Demo Board" Escape || bad "Escape"
ui gone "Demo Board" 5000 || bad "board still open after Escape"
expect_eq "board=2" "$(ui text "$CAPTION" 1004)" "board result" || bad "runModal result"

# System commands the dialog takes reach its handler.
ui syscommand "$CAPTION" 16 || bad "syscommand"
box=$(ui msgbox-answer OK 10000) || bad "about box"
expect_eq "Vexitra dialog demo" "$(field text "$box")" "about text" || bad "OnSysCommand"

# Closing the window ends the modal run and the program, with exit code 0.
ui close "$CAPTION" || bad "close"
wait_program_exit "$PROGRAM_PID" 15
rc=$?
expect_eq 0 "$rc" "exit code" || bad "program end"
expect_contains "[Demo] destroyed" "$(cat "$TEST_TMP/dialogdemo.out")" "trace" || bad "OnDestroy"

if [ "$failures" -ne 0 ]; then
    echo "test_dialog_shell: $failures failure(s)" >&2
    exit 1
fi
echo "test_dialog_shell: pass"
