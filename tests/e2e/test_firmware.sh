#!/bin/bash
# Flashwell under Wine on the simulated frame library: a frame is switched
# into its boot loader, a 200 KiB image packed by fwpack is chosen, confirmed
# and streamed one piece per acknowledgement; the simulator's received image
# equals the plaintext byte for byte, the call log holds setBootMode,
# firmWareUpdate and ceil(n/32) writeRawData calls, the progress bar ends
# full, the log ends with the completion line and "Upgrade Complete!" comes
# with the frame's return. Then the expert name: a boot loader that stops
# acknowledging part way (the transfer stands still mid-way), and "Default
# Device Setting". A frame that leaves while the wait box is open leaves the
# dialog usable. Screenshots mid-transfer and at the end.

. "$SOURCE_DIR/tests/e2e/lib_ui.sh"

ui_begin --app Flashwell.exe FlashwellX.exe VexitraLib.dll "$NATIVE_BIN/fwpack"

MAIN="VEXITRA Firmware Upgrade"
# A step the rest depends on: stop here rather than wait out every timeout.
fatal() {
    echo "FAIL: $* (stopping)" >&2
    exit 1
}
# Polls a command until it succeeds (up to $1 tenths of a second).
until_ok() {
    local tenths=$1
    shift
    for _ in $(seq 1 "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
calls() { grep -c "^$1 " "$VEXITRA_SIM_LOG" 2> /dev/null; }
rows() { ui rows "$MAIN" 1001; }
enabled() { word enabled "$(ui state "$MAIN" "$1")"; }
buttons() { echo "$(enabled 1003)$(enabled 1005)$(enabled 1007)$(enabled 1004)"; }
# Predicates for until_ok: each reads afresh on every try.
rows_are() { [ "$(rows)" = "$1" ]; }
rows_start() { [[ "$(rows)" == "$1"* ]]; }
buttons_are() { [ "$(buttons)" = "$1" ]; }
text_is() { [ "$(ui text "$MAIN" "$1")" = "$2" ]; }
calls_are() { [ "$(calls "$1")" = "$2" ]; }

# The image, packed as release engineering packs it.
PLAIN="$TEST_TMP/fw200k.bin"
head -c 204800 /dev/urandom > "$PLAIN"
"$NATIVE_BIN/fwpack" encrypt "$PLAIN" "$TEST_TMP/panel.enc" > /dev/null || { echo "FAIL: fwpack" >&2; exit 1; }
ENC_UNIX="$TEST_TMP/panel.enc"
ENC_WIN="Z:${ENC_UNIX//\//\\}"  # drive Z: is the root of the host

cat > "$TEST_TMP/frame.sim" << 'SIM'
frame name="Panel/Rev2" ver=2.10 type=0 usb=7 vid=0x1FF7 pid=0x0013 bootms=300 newver=2.20
SIM
export VEXITRA_SIM="$TEST_TMP/frame.sim"
export VEXITRA_SIM_HOME="$TEST_TMP/home"
export VEXITRA_SIM_LOG="$TEST_TMP/calls.log"
mkdir -p "$VEXITRA_SIM_HOME"

WIN_BIN="$APP" start_program Flashwell.exe
PID=$PROGRAM_PID
ui wait "$MAIN" 30000 > /dev/null || { echo "FAIL: the dialog never appeared" >&2; exit 1; }
until_ok 100 rows_are $'Panel/Rev2\t2.10' || bad "device list: [$(rows)]"
expect_eq "0000" "$(buttons)" "buttons before a row is clicked" || bad "locked at start"

# An ordinary frame: Enter Firmware Upgrade mode and Default Device Setting.
ui clickrow "$MAIN" 1001 0 > /dev/null || bad "clickrow"
until_ok 50 buttons_are 1100 || bad "buttons for an ordinary frame: $(buttons)"
ui click "$MAIN" 1003 || bad "click Enter Firmware Upgrade mode"
box=$(ui msgbox-answer OK 10000) || bad "no wait box"
expect_eq "Wait until 'Vexitra Touch Bootloader UTB' device appears (approx 15sec)" "$(field text "$box")" "wait box" ||
    bad "wait box text"
until_ok 100 grep -q '^setBootMode 7$' "$VEXITRA_SIM_LOG" || bad "no setBootMode 7"
until_ok 100 rows_start $'Vexitra Touch Bootloader UTB\t' || fatal "the boot loader never came: [$(rows)]"
ui clickrow "$MAIN" 1001 0 > /dev/null || bad "clickrow on the boot loader"
until_ok 50 buttons_are 0010 || bad "buttons for the boot loader: $(buttons)"

# Choose the file, then Upgrade with its two boxes.
ui click "$MAIN" 1007 || bad "click Select"
ui filedialog "$ENC_WIN" 15000 > /dev/null || fatal "file dialog"
until_ok 50 text_is 1006 "$ENC_WIN" || bad "path shown: [$(ui text "$MAIN" 1006)]"
expect_contains "-> Select firmware file =panel.enc" "$(ui text "$MAIN" 1000)" "log" || bad "file line"
expect_eq "1" "$(enabled 1004)" "Upgrade after the choice" || bad "Upgrade not enabled"
ui click "$MAIN" 1004 || fatal "click Upgrade"
box=$(ui msgbox 10000) || bad "no confirmation box"
expect_eq "Warrning!!" "$(field caption "$box")" "confirmation caption" || bad "confirmation caption"
expect_contains "You have chosen panel.enc file." "$box" "confirmation" || bad "confirmation text"
ui answer OK 10000 || bad "answer the confirmation"
box=$(ui msgbox-answer OK 10000) || bad "no cable box"
expect_eq "Never disconnect the USB cable!" "$(field text "$box")" "cable box" || bad "cable box text"

# The transfer runs on the simulator's acknowledgements; the frame restarts.
box=$(ui msgbox 60000) || fatal "no completion box"
expect_eq "Upgrade Complete!" "$(field text "$box")" "completion box" || bad "completion text"
screenshot firmware-complete
ui answer OK 10000 || bad "answer the completion box"

cmp -s "$PLAIN" "$VEXITRA_SIM_HOME/firmware-7.bin" || bad "the simulator's image differs from the plaintext"
grep -q '^firmWareUpdate 7 204800$' "$VEXITRA_SIM_LOG" || bad "no firmWareUpdate 7 204800"
expect_eq 6400 "$(calls writeRawData)" "writeRawData calls" || bad "piece count"
order=$(grep -o '^\(setBootMode\|firmWareUpdate\|writeRawData\)' "$VEXITRA_SIM_LOG" | uniq | tr '\n' ' ')
expect_eq "setBootMode firmWareUpdate writeRawData " "$order" "call order" || bad "call order"
expect_eq "pos=204800 min=0 max=204800" "$(ui progress "$MAIN" 1002)" "progress bar" || bad "progress bar not full"
log_text=$(ui text "$MAIN" 1000)
last=$(printf '%s' "$log_text" | tr -d '\r' | grep . | tail -n1)
expect_eq " --Complete Written byte = 204800-- " "$last" "last log line" || bad "last log line"
expect_eq 6400 "$(printf '%s' "$log_text" | grep -c -- '--Written byte = ')" "progress lines" || bad "progress lines"
until_ok 100 rows_are $'Panel/Rev2\t2.20' || bad "the upgraded frame: [$(rows)]"
expect_eq "0000" "$(buttons)" "buttons after the device change" || bad "not locked after the change"
grep -q "firmware ack" "$TEST_TMP/Flashwell.out" || bad "no trace lines"

# Default Device Setting on the upgraded frame: two boxes, the call, a restart.
ui clickrow "$MAIN" 1001 0 > /dev/null || bad "clickrow after the upgrade"
until_ok 50 buttons_are 1100 || bad "buttons for the upgraded frame: $(buttons)"
ui click "$MAIN" 1005 || bad "click Default Device Setting"
box=$(ui msgbox-answer OK 10000) || bad "no default-setting wait box"
expect_eq "Wait until device appears (approx 15sec)" "$(field text "$box" | head -n1)" "default wait box" ||
    bad "default wait box"
box=$(ui msgbox-answer OK 10000) || bad "no success box"
expect_eq "Default Setting success!" "$(field text "$box")" "success box" || bad "success box"
grep -q '^setDefaultfirmWareParam 7$' "$VEXITRA_SIM_LOG" || bad "no setDefaultfirmWareParam 7"

ui close "$MAIN" || bad "close"
wait_program_exit "$PID" 15 || bad "Flashwell did not end"

# Expert name: a boot loader from the start that acknowledges only 1000
# times (firmWareUpdate's and 999 pieces'), and no boxes on the way.
cat > "$TEST_TMP/stall.sim" << 'SIM'
frame name="Vexitra Touch Bootloader UTB" ver=0.90 type=2 usb=4 bootms=300 ack=1000
SIM
: > "$VEXITRA_SIM_LOG"
VEXITRA_SIM="$TEST_TMP/stall.sim" WIN_BIN="$APP" start_program FlashwellX.exe
PID=$PROGRAM_PID
ui wait "$MAIN" 30000 > /dev/null || bad "the expert dialog never appeared"
until_ok 100 rows_are $'Vexitra Touch Bootloader UTB\t0.90' || bad "expert list: [$(rows)]"
ui clickrow "$MAIN" 1001 0 > /dev/null || bad "expert clickrow"
ui click "$MAIN" 1007 || bad "expert Select"
ui filedialog "$ENC_WIN" 15000 > /dev/null || fatal "expert file dialog"
until_ok 50 text_is 1006 "$ENC_WIN" || bad "expert path"
ui click "$MAIN" 1004 || fatal "expert Upgrade"
until_ok 300 calls_are writeRawData 1000 || bad "pieces before the stall: $(calls writeRawData)"
sleep 0.5
expect_eq 1000 "$(calls writeRawData)" "the transfer stands still" || bad "pieces after the stall"
expect_eq "pos=32000 min=0 max=204800" "$(ui progress "$MAIN" 1002)" "progress mid-way" || bad "progress mid-way"
expect_eq "1" "$(enabled 1004)" "expert Upgrade stays enabled" || bad "expert Upgrade"
screenshot firmware-transfer
# Upgrade again during the transfer does nothing.
ui click "$MAIN" 1004 || bad "second Upgrade"
sleep 0.3
expect_eq 1 "$(calls firmWareUpdate)" "firmWareUpdate calls" || bad "a second transfer started"
ui msgbox 500 > /dev/null 2>&1 && bad "a box after Upgrade during the transfer"

ui close "$MAIN" || bad "close expert"
wait_program_exit "$PID" 15 || bad "FlashwellX did not end"

# The frame leaves while the boot-mode wait box is open: no device change
# will come to end a wait, so the dialog does not wait, sends no boot mode
# and says why.
cat > "$TEST_TMP/leave.sim" << 'SIM'
frame name="Panel/Rev2" ver=2.10 type=0 usb=7 vid=0x1FF7 pid=0x0013
detach at=15000 usb=7
SIM
: > "$VEXITRA_SIM_LOG"
VEXITRA_SIM="$TEST_TMP/leave.sim" WIN_BIN="$APP" start_program Flashwell.exe
PID=$PROGRAM_PID
ui wait "$MAIN" 30000 > /dev/null || bad "the dialog never appeared (leaving frame)"
until_ok 100 rows_are $'Panel/Rev2\t2.10' || bad "leaving frame: list [$(rows)]"
ui clickrow "$MAIN" 1001 0 > /dev/null || bad "clickrow (leaving frame)"
until_ok 50 buttons_are 1100 || bad "buttons for the leaving frame: $(buttons)"
ui click "$MAIN" 1003 || bad "click Enter Firmware Upgrade mode (leaving frame)"
ui msgbox 10000 > /dev/null || bad "no wait box (leaving frame)"
until_ok 300 rows_are "" || bad "the frame never left while the box was open: [$(rows)]"
ui answer OK 10000 || bad "answer the wait box (leaving frame)"
log_has_gone() { [[ "$(ui text "$MAIN" 1000)" == *"The device is no longer connected"* ]]; }
until_ok 50 log_has_gone || bad "no log line for the frame that left: [$(ui text "$MAIN" 1000)]"
grep -q '^setBootMode' "$VEXITRA_SIM_LOG" && bad "boot mode sent to a frame that left"
ui close "$MAIN" || bad "close (leaving frame)"
wait_program_exit "$PID" 15 || bad "Flashwell did not end (leaving frame)"

[ "$failures" -eq 0 ] || exit 1
echo "firmware upgrade end to end: ok"
