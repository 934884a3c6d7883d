#!/usr/bin/env bash
# The simulated library under Wine, as the dialog programs meet it: dumps
# sent to a real window with the pointer valid in the handler, a stream that
# survives a busy window and the library's release from the window's thread,
# the boot loader switch, and a full-size firmware transfer paced by the
# acknowledgements, with its image stored and the frame back in normal mode.
# Prints the figures the probe measured.
set -u

. "$SOURCE_DIR/tests/e2e/lib_ui.sh"
ui_begin --app framesim_probe.exe VexitraLib.dll
mkdir -p "$TEST_TMP/home"
cat >"$TEST_TMP/frames.sim" <<'SIM'
frame name="Panel/Rev2" ver=2.10 usb=7 xcells=150 ycells=90 dumpms=20 bootms=50 newver=2.20
levels usb=7 x=10,0,10,3 y=1,1
SIM
export VEXITRA_SIM="$TEST_TMP/frames.sim"
export VEXITRA_SIM_HOME="$TEST_TMP/home"
export VEXITRA_SIM_LOG="$TEST_TMP/calls.log"

status=0
fail() { echo "FAIL: $*"; status=1; }

(cd "$APP" && timeout 120 wine framesim_probe.exe dumps >"$TEST_TMP/dumps.out" 2>"$TEST_TMP/dumps.err")
rc=$?
cat "$TEST_TMP/dumps.out"
[ "$rc" = 0 ] || fail "dump probe exited with $rc"
grep -q '^setDump 7 19$' "$VEXITRA_SIM_LOG" || fail "no 'setDump 7 19' in the call log"
grep -q '^setDump 0 0$' "$VEXITRA_SIM_LOG" || fail "no 'setDump 0 0' in the call log"

: >"$VEXITRA_SIM_LOG"
(cd "$APP" && timeout 300 wine framesim_probe.exe firmware 262143 >"$TEST_TMP/fw.out" 2>"$TEST_TMP/fw.err")
rc=$?
cat "$TEST_TMP/fw.out"
[ "$rc" = 0 ] || fail "firmware probe exited with $rc"
grep -q '^setBootMode 7$' "$VEXITRA_SIM_LOG" || fail "no 'setBootMode 7' in the call log"
grep -q '^firmWareUpdate 7 262143$' "$VEXITRA_SIM_LOG" || fail "no 'firmWareUpdate 7 262143'"
pieces=$(grep -c '^writeRawData 0 ' "$VEXITRA_SIM_LOG")
[ "$pieces" = 8192 ] || fail "$pieces writeRawData lines, not 8192"
size=$(stat -c %s "$VEXITRA_SIM_HOME/firmware-7.bin" 2>/dev/null || echo none)
[ "$size" = 262143 ] || fail "stored image has size $size"

if [ "$status" != 0 ]; then
    echo "--- stderr"; cat "$TEST_TMP/dumps.err" "$TEST_TMP/fw.err" | grep -v '^[0-9a-f]*:fixme' | tail -20
fi
exit "$status"
