#!/bin/bash
# The service started without a window by VexitraServiceStart.exe (as the
# logon task does) writes its lines to the user's own
# %LOCALAPPDATA%\Vexitra\VexitraService.log through the starter: a
# time-stamped line per start, then the service's own lines, here the load
# failure of a folder without the frame library, then the service's exit
# code. A log past its limit is kept once as VexitraService.old.log and a new
# one begun, at a start and while the service runs. A second start turned
# away by the single-instance guard says so. A link planted in place of the
# log or its folder is never written through. The starter hands its
# arguments to the service.

. "$SOURCE_DIR/tests/e2e/lib_ui.sh"

ui_begin --app=prog VexitraServiceStart.exe VexitraService.exe
PROG=$APP

# The user's local application data, as Wine's profile has it.
LOCAL=$(wine cmd /c echo %LOCALAPPDATA% 2> /dev/null | tr -d '\r')
DATA="$(winepath -u "$LOCAL" 2> /dev/null)/Vexitra"
[ -n "$LOCAL" ] && [ "$DATA" != "/Vexitra" ] || { echo "FAIL: no LOCALAPPDATA in the prefix ($LOCAL)"; exit 1; }
LOG="$DATA/VexitraService.log"
OLD="$DATA/VexitraService.old.log"
rm -f "$LOG" "$OLD"

# wait_line FILE TEXT SECONDS: the file holds a line with this text.
wait_line() {
    local deadline=$((SECONDS + $3))
    while [ "$SECONDS" -lt "$deadline" ]; do
        [ -f "$1" ] && tr -d '\r' < "$1" | grep -qF -- "$2" && return 0
        sleep 0.2
    done
    return 1
}

# A start in a folder without the library: the error line lands in the log.
# The starter ends with the service and with its exit code.
timeout 60 wine "$PROG/VexitraServiceStart.exe" --websocket > /dev/null 2>&1
rc=$?
wait_line "$LOG" "LoadLibrary error: VexitraLib.dll" 60 || bad "no load error in the log: $(cat "$LOG" 2> /dev/null)"
log=$(tr -d '\r' < "$LOG" 2> /dev/null)
grep -qE '^==== [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} VexitraServiceStart: ".*\\VexitraService\.exe" --websocket$' <<< "$log" ||
    bad "no time-stamped start line with the service's command line: $log"
wait_line "$LOG" "VexitraServiceStart: the service ended with exit code $rc" 60 ||
    bad "no line with the service's exit code $rc: $(cat "$LOG")"
expect_eq 3 "$(tr -d '\r' < "$LOG" | grep -c .)" "lines after one start" || bad "log after one start: $(cat "$LOG")"
# Nothing is written where earlier versions kept the log.
[ -e "$WINEPREFIX/drive_c/ProgramData/Vexitra/VexitraService.log" ] && bad "the log was written to ProgramData"

# A second start appends.
timeout 60 wine "$PROG/VexitraServiceStart.exe" > /dev/null 2>&1
for _ in $(seq 1 100); do
    [ "$(tr -d '\r' < "$LOG" | grep -c 'LoadLibrary error')" = 2 ] && break
    sleep 0.2
done
expect_eq 2 "$(tr -d '\r' < "$LOG" | grep -c '^==== .* VexitraServiceStart: "')" "start lines after two starts" ||
    bad "the log was not appended to"

# Past its limit, the log is kept once and a new one begun.
head -c 1100000 /dev/zero | tr '\0' 'x' > "$LOG"
printf 'the log before\n' > "$OLD"
timeout 60 wine "$PROG/VexitraServiceStart.exe" > /dev/null 2>&1
wait_line "$LOG" "LoadLibrary error: VexitraLib.dll" 60 || bad "no load error in the new log"
expect_eq 1100000 "$(stat -c %s "$OLD" 2> /dev/null)" "size of the kept log" || bad "the full log was not kept"
[ "$(stat -c %s "$LOG")" -lt 1000 ] || bad "the new log did not start empty"
timeout 30 wineserver -w

# A second start while one runs: the guard turns it away, and the log says so.
cat > "$TEST_TMP/quiet.sim" << 'SIM'
frame name="Quiet/Frame" ver=1.00 type=0 usb=5
host usb=5 display=1 tuio=0 mouse=0 rotation=0 resx=1920 resy=1080 originx=0 originy=0 port=3999 address=127.0.0.1
SIM
if [ -f "$WIN_BIN/VexitraLib.dll" ]; then
    cp "$WIN_BIN/VexitraLib.dll" "$PROG/"
    rm -f "$LOG" "$OLD"
    VEXITRA_SIM="$TEST_TMP/quiet.sim" wine "$PROG/VexitraServiceStart.exe" > /dev/null 2>&1 &
    FIRST=$!
    for _ in $(seq 1 100); do
        pgrep -f 'prog.VexitraService\.exe' > /dev/null && break
        sleep 0.2
    done
    VEXITRA_SIM="$TEST_TMP/quiet.sim" timeout 60 wine "$PROG/VexitraServiceStart.exe" > /dev/null 2>&1
    expect_eq 1 "$?" "exit code of a second start" || bad "the second start did not end with the service's exit code 1"
    expect_contains "another instance already runs" "$(tr -d '\r' < "$LOG")" "log of a second start" ||
        bad "the log does not say that the guard turned the start away"
    wine taskkill /F /IM VexitraService.exe > /dev/null 2>&1
    wait "$FIRST"
    wait_line "$LOG" "the service ended with exit code" 30 || bad "no end line after the service was stopped"
    # Without the library again, the starts below end by themselves: a
    # service left running would hold its guard against the next scripts.
    rm -f "$PROG/VexitraLib.dll"
    timeout 30 wineserver -w
else
    echo "note: no demo frame library built; the second start is not checked"
fi

# Links planted in place of the log and of its folder: never written through.
# (Wine shows a Unix symbolic link to a folder as a reparse point, and one
# to a file as the file itself; a hard link it shows as a second name.)
TARGET="$TEST_TMP/not-the-log"
printf 'someone else'\''s file\n' > "$TARGET"
rm -f "$LOG" "$OLD"
ln "$TARGET" "$LOG"
timeout 60 wine "$PROG/VexitraServiceStart.exe" > /dev/null 2>&1
expect_eq "someone else's file" "$(cat "$TARGET")" "file behind a link in place of the log" ||
    bad "the starter wrote through a link in place of the log"
rm -f "$LOG"
mv "$DATA" "$DATA.real"
mkdir -p "$TEST_TMP/elsewhere"
ln -s "$TEST_TMP/elsewhere" "$DATA"
timeout 60 wine "$PROG/VexitraServiceStart.exe" > /dev/null 2>&1
expect_eq "" "$(ls "$TEST_TMP/elsewhere")" "folder behind a link in place of the log's folder" ||
    bad "the starter wrote into a folder behind a link: $(ls "$TEST_TMP/elsewhere")"
rm -f "$DATA"
mv "$DATA.real" "$DATA"
timeout 30 wineserver -w

[ "$failures" -eq 0 ] || exit 1
echo "service log: ok"
