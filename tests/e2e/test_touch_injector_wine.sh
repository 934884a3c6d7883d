#!/usr/bin/env bash
# The Win32 touch injector under Wine: its test program drives the real
# Win32 code with the service's touch input against a model of
# InitializeTouchInjection and InjectTouchInput that keeps Windows' rules
# (refusals, the 100 ms cancel, not-ready answers, display changes): every
# POINTER_TOUCH_INFO of a short gesture is compared, then a held finger, a
# pinch pivot, back-to-back commits, an unplugged frame, a display change and
# the secure desktop are played through. The shipped service looks the two functions up
# at run time: it must not import them (Windows 7 would refuse to start it),
# and the test program is not among the shipped images.
set -u

TEST_PROGRAM="$WIN_BIN/../test-bin/touch_injector_test.exe"
. "$SOURCE_DIR/tests/e2e/lib_ui.sh"
ui_begin "$TEST_PROGRAM"

fail() { echo "FAIL: $*"; echo "--- test program"; cat "$TEST_TMP/injector.log" 2>/dev/null; exit 1; }

timeout 120 wine "$TEST_PROGRAM" >"$TEST_TMP/injector.log" 2>"$TEST_TMP/injector.err"
rc=$?
[ "$rc" -eq 0 ] || fail "test program exit code $rc"
tr -d '\r' <"$TEST_TMP/injector.log" | grep -qx "touch injector: ok" || fail "no ok line"

# The service's imports, with the objdump that reads its image.
SERVICE="$WIN_BIN/VexitraService.exe"
if [ -f "$SERVICE" ]; then
    OBJDUMP=
    for tool in x86_64-w64-mingw32-objdump i686-w64-mingw32-objdump objdump; do
        command -v "$tool" >/dev/null && "$tool" -p "$SERVICE" >"$TEST_TMP/imports.txt" 2>/dev/null && OBJDUMP=$tool && break
    done
    [ -n "$OBJDUMP" ] || fail "no objdump reads $SERVICE"
    grep -qE 'InitializeTouchInjection|InjectTouchInput' "$TEST_TMP/imports.txt" &&
        fail "VexitraService.exe imports the touch injection functions instead of looking them up"
    grep -qa InitializeTouchInjection "$SERVICE" || fail "VexitraService.exe does not name InitializeTouchInjection"
fi
ls "$WIN_BIN" | grep -qi touch_injector_test && fail "the test program is among the shipped images"

echo "touch injector: ok"
