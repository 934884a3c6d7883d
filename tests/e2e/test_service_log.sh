#!/bin/bash
# The service started without a window by VexitraServiceStart.exe (as the
# logon task does) writes its lines to %ProgramData%\Vexitra\VexitraService.log:
# a time-stamped line per start, then the service's own lines, here the load
# failure of a folder without the frame library. A log past its limit is kept
# once as VexitraService.old.log and a new one begun. The starter hands its
# arguments to the service.

. "$SOURCE_DIR/tests/e2e/lib_ui.sh"

ui_begin --app=prog VexitraServiceStart.exe VexitraService.exe
PROG=$APP

DATA="$WINEPREFIX/drive_c/ProgramData/Vexitra"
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
timeout 60 wine "$PROG/VexitraServiceStart.exe" --websocket > /dev/null 2>&1 || bad "the starter failed"
wait_line "$LOG" "LoadLibrary error: VexitraLib.dll" 60 || bad "no load error in the log: $(cat "$LOG" 2> /dev/null)"
log=$(tr -d '\r' < "$LOG" 2> /dev/null)
grep -qE '^==== [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} VexitraServiceStart: ".*\\VexitraService\.exe" --websocket$' <<< "$log" ||
    bad "no time-stamped start line with the service's command line: $log"
expect_eq 2 "$(grep -c . <<< "$log")" "lines after one start" || bad "log after one start"

# A second start appends.
timeout 60 wine "$PROG/VexitraServiceStart.exe" > /dev/null 2>&1 || bad "the starter failed again"
for _ in $(seq 1 100); do
    [ "$(tr -d '\r' < "$LOG" | grep -c 'LoadLibrary error')" = 2 ] && break
    sleep 0.2
done
expect_eq 2 "$(tr -d '\r' < "$LOG" | grep -c '^==== ')" "start lines after two starts" || bad "the log was not appended to"

# Past its limit, the log is kept once and a new one begun.
head -c 1100000 /dev/zero | tr '\0' 'x' > "$LOG"
printf 'the log before\n' > "$OLD"
timeout 60 wine "$PROG/VexitraServiceStart.exe" > /dev/null 2>&1 || bad "the starter failed on a full log"
wait_line "$LOG" "LoadLibrary error: VexitraLib.dll" 60 || bad "no load error in the new log"
expect_eq 1100000 "$(stat -c %s "$OLD" 2> /dev/null)" "size of the kept log" || bad "the full log was not kept"
[ "$(stat -c %s "$LOG")" -lt 1000 ] || bad "the new log did not start empty"
timeout 30 wineserver -w

[ "$failures" -eq 0 ] || exit 1
echo "service log: ok"
