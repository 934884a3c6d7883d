#!/bin/bash
# Where the programs take the frame library from: only the program's own
# folder (and, on Windows, the system folder). A library planted in the
# current directory, in a folder on PATH (Windows) or on LD_LIBRARY_PATH
# (Linux) is never loaded: the service says "LoadLibrary error: ..." and
# leaves with exit code 1, a dialog program shows its load failure, and the
# simulator's call log stays empty. The library beside the program loads.

. "$SOURCE_DIR/tests/e2e/lib_ui.sh"
ui_begin --no-driver

# A frame that sends nothing anywhere: no TUIO, no mouse.
cat > "$TEST_TMP/quiet.sim" << 'SIM'
frame name="Quiet/Frame" ver=1.00 type=0 usb=5
host usb=5 display=1 tuio=0 mouse=0 rotation=0 resx=1920 resy=1080 originx=0 originy=0 port=3999 address=127.0.0.1
SIM
export VEXITRA_SIM="$TEST_TMP/quiet.sim" VEXITRA_SIM_HOME="$TEST_TMP"
# The native service's single-instance lock stays in this test's folder.
export XDG_RUNTIME_DIR="$TEST_TMP"

# Every call the simulated library receives would be logged here.
calls_logged() {
    [ -s "$1" ]
}
# wait_calls LOG SECONDS: the library has logged a call.
wait_calls() {
    local deadline=$((SECONDS + $2))
    while [ "$SECONDS" -lt "$deadline" ]; do
        calls_logged "$1" && return 0
        sleep 0.1
    done
    return 1
}

# wait_line FILE TEXT SECONDS
wait_line() {
    local deadline=$((SECONDS + $3))
    while [ "$SECONDS" -lt "$deadline" ]; do
        [ -f "$1" ] && tr -d '\r' < "$1" | grep -qxF -- "$2" && return 0
        sleep 0.1
    done
    return 1
}

# --- Native ------------------------------------------------------------------

if [ -x "$NATIVE_BIN/VexitraService" ] && [ -f "$NATIVE_BIN/VexitraLib.so" ]; then
    N="$TEST_TMP/native"
    mkdir -p "$N/prog" "$N/cwd" "$N/ldpath"
    cp "$NATIVE_BIN/VexitraService" "$N/prog/"
    cp "$NATIVE_BIN/VexitraLib.so" "$N/cwd/"
    cp "$NATIVE_BIN/VexitraLib.so" "$N/ldpath/"
    out=$(cd "$N/cwd" && VEXITRA_SIM_LOG="$N/calls.log" LD_LIBRARY_PATH="$N/ldpath:." \
        timeout 20 "$N/prog/VexitraService" 2>&1)
    rc=$?
    expect_eq "LoadLibrary error: VexitraLib.so" "$out" "native service, library planted" || bad "native output"
    expect_eq 1 "$rc" "native service exit code, library planted" || bad "native exit code"
    calls_logged "$N/calls.log" && bad "the planted native library was called: $(head -3 "$N/calls.log")"

    # Beside the program it loads.
    cp "$NATIVE_BIN/VexitraLib.so" "$N/prog/"
    (cd "$N/cwd" && VEXITRA_SIM_LOG="$N/calls-beside.log" exec "$N/prog/VexitraService") > "$N/beside.log" 2>&1 &
    pid=$!
    wait_line "$N/beside.log" "LoadDLL():: Load VexitraLib.so." 20 || bad "native library beside the program not loaded: $(cat "$N/beside.log")"
    wait_calls "$N/calls-beside.log" 20 || bad "the library beside the native program was never called"
    kill "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
else
    echo "native service not built; native part skipped"
fi

# --- Windows, under Wine -----------------------------------------------------

[ -f "$WIN_BIN/VexitraService.exe" ] && [ -f "$WIN_BIN/VexitraLib.dll" ] || { echo "SKIP: Windows build missing"; exit 77; }
ui_require_wine

W="$TEST_TMP/wine"
mkdir -p "$W/prog" "$W/cwd" "$W/onpath"
cp "$WIN_BIN/VexitraService.exe" "$WIN_BIN/VexitraController.exe" "$W/prog/"
cp "$WIN_BIN/VexitraLib.dll" "$W/cwd/"
cp "$WIN_BIN/VexitraLib.dll" "$W/onpath/"
# A folder on the Windows PATH of the programs started below.
export WINEPATH="Z:${W//\//\\}\\onpath"
cd "$W/cwd" || exit 1

VEXITRA_SIM_LOG="$W/service-calls.log" timeout 60 wine "$W/prog/VexitraService.exe" > "$W/service.log" 2> /dev/null
rc=$?
expect_eq "LoadLibrary error: VexitraLib.dll" "$(tr -d '\r' < "$W/service.log")" "service, library planted" ||
    bad "service output with the library planted"
expect_eq 1 "$rc" "service exit code, library planted" || bad "service exit code"
calls_logged "$W/service-calls.log" && bad "the planted library was called by the service: $(head -3 "$W/service-calls.log")"

# A dialog program: its load failure boxes, exit code 0, no call.
export VEXITRA_SIM_LOG="$W/controller-calls.log"
WIN_BIN="$W/prog" start_program VexitraController.exe
pid=$PROGRAM_PID
box=$(ui msgbox-answer OK 30000) || bad "controller: no load failure box"
expect_eq "Failed to load Vexitra USB DLL" "$(field text "$box")" "controller's first box" || bad "controller box"
box=$(ui msgbox-answer OK 10000) || bad "controller: no second box"
expect_eq "Load Dll fail" "$(field text "$box")" "controller's second box" || bad "controller second box"
wait_program_exit "$pid" 15
expect_eq 0 "$?" "controller exit code, library planted" || bad "controller exit code"
calls_logged "$W/controller-calls.log" && bad "the planted library was called by the controller: $(head -3 "$W/controller-calls.log")"
unset VEXITRA_SIM_LOG

# The library in the program's folder loads, wherever the program is started from.
cp "$WIN_BIN/VexitraLib.dll" "$W/prog/"
VEXITRA_SIM_LOG="$W/beside-calls.log" wine "$W/prog/VexitraService.exe" > "$W/beside.log" 2> /dev/null &
pid=$!
wait_line "$W/beside.log" "LoadDLL():: Load VexitraLib.dll." 60 || bad "library beside the service not loaded: $(cat "$W/beside.log")"
wait_calls "$W/beside-calls.log" 30 || bad "the library beside the service was never called"
kill "$pid" 2> /dev/null
wait "$pid" 2> /dev/null

[ "$failures" -eq 0 ] || exit 1
echo "library search: ok"
