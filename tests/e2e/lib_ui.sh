# Helpers for end-to-end scripts that drive the Windows programs under Wine.
# Source it after the runner has exported DISPLAY, WINEPREFIX, WIN_BIN and
# TEST_TMP:
#
#   . "$SOURCE_DIR/tests/e2e/lib_ui.sh"
#   ui_begin dialogdemo.exe               # skips unless built and Wine runs it
#   start_program dialogdemo.exe          # PROGRAM_PID, output in $TEST_TMP/dialogdemo.out
#   ui wait "Vexitra Dialog Demo" 20000
#   ui click "Vexitra Dialog Demo" 1005
#   expect_eq "box=1" "$(ui text "Vexitra Dialog Demo" 1004)"
#
# Sourcing installs an EXIT trap that stops every program started here. A
# script that needs its own trap calls ui_cleanup from it.
#
# WINE names the loader (default "wine"); UI_TIMEOUT bounds one driver call
# in seconds (default 60), over and above the driver's own waits.

WINE=${WINE:-wine}
UI_TIMEOUT=${UI_TIMEOUT:-60}
UI_STARTED_PIDS=()

# Runs the UI driver; its output without the console's carriage returns.
# Returns the driver's exit code (0 done, 1 failed, 2 a wait ran out; 124
# when the call itself hung past UI_TIMEOUT).
ui() {
    local output rc
    output=$(timeout "$UI_TIMEOUT" "$WINE" "$WIN_BIN/uidriver.exe" "$@" 2> "$TEST_TMP/.ui.err")
    rc=$?
    output=${output//$'\r'/}
    [ -n "$output" ] && printf '%s\n' "$output"
    if [ $rc -ne 0 ]; then
        echo "ui $*: exit $rc $(tr -d '\r' < "$TEST_TMP/.ui.err")" >&2
    fi
    return $rc
}

# Skips the script (exit 77) when this host cannot run the Windows build at
# all, for instance 32-bit programs on a kernel without 32-bit support; the
# reason goes to the log instead of a row of failures.
ui_require_wine() {
    local rc
    timeout "$UI_TIMEOUT" "$WINE" "$WIN_BIN/uidriver.exe" help > "$TEST_TMP/.ui.probe" 2>&1
    rc=$?
    if [ $rc -ne 0 ]; then
        echo "SKIP: $WINE cannot run $WIN_BIN/uidriver.exe (exit $rc):" \
            "$(head -c 300 "$TEST_TMP/.ui.probe")"
        exit 77
    fi
}

# The opening of a script that drives Windows programs:
#
#   ui_begin [--no-driver] [--app[=DIR]] FILE...
#
# Skips the script (exit 77, the reason as its last line) when one of FILE
# is not built (a bare name is looked for in WIN_BIN, a path taken as it is)
# or, unless --no-driver, when the UI driver is not built or Wine cannot run
# it (ui_require_wine). With --app the bare-named files are copied into
# $TEST_TMP/DIR (default "app"), which APP then names: a program runs from a
# folder of its own with the library beside it, as it is installed (start it
# with WIN_BIN="$APP" start_program ...).
# Counts failures from zero: `bad TEXT` prints one and goes on, and the
# script ends with a non-zero exit when $failures is not 0.
ui_begin() {
    local driver=1 app="" file path needed=()
    while [ $# -gt 0 ]; do
        case $1 in
            --no-driver) driver=0 ;;
            --app) app=app ;;
            --app=*) app=${1#--app=} ;;
            *) needed+=("$1") ;;
        esac
        shift
    done
    [ "$driver" -eq 1 ] && needed+=(uidriver.exe)
    for file in "${needed[@]}"; do
        case $file in
            */*) path=$file ;;
            *) path=$WIN_BIN/$file ;;
        esac
        if [ ! -f "$path" ]; then
            echo "SKIP: $path not built"
            exit 77
        fi
    done
    [ "$driver" -eq 1 ] && ui_require_wine
    failures=0
    [ -n "$app" ] || return 0
    APP="$TEST_TMP/$app"
    mkdir -p "$APP" || exit 1
    for file in "${needed[@]}"; do
        case $file in
            */* | uidriver.exe) continue ;;
        esac
        cp "$WIN_BIN/$file" "$APP/" || { echo "FAIL: cannot copy $file into $APP" >&2; exit 1; }
    done
}

bad() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Starts a program from WIN_BIN in the background. Its standard output goes
# to $TEST_TMP/<name>.out and its errors to <name>.err (name = exe without
# .exe). Sets PROGRAM_PID: the wine loader execs into the Windows process,
# so this PID is the program itself and killing it ends only this program.
start_program() {
    local exe=$1
    shift
    local name=${exe%.exe}
    "$WINE" "$WIN_BIN/$exe" "$@" > "$TEST_TMP/$name.out" 2> "$TEST_TMP/$name.err" &
    PROGRAM_PID=$!
    UI_STARTED_PIDS+=("$PROGRAM_PID")
}

# Waits up to <seconds> for a started program to end; returns its exit code,
# or 124 when it is still running.
wait_program_exit() {
    local pid=$1 seconds=${2:-10} waited=0
    while kill -0 "$pid" 2> /dev/null; do
        if [ "$waited" -ge $((seconds * 10)) ]; then
            return 124
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    wait "$pid" 2> /dev/null
}

# Ends one started program: politely first, then for good.
stop_program() {
    local pid=$1
    kill -0 "$pid" 2> /dev/null || return 0
    kill "$pid" 2> /dev/null
    wait_program_exit "$pid" 5 > /dev/null 2>&1 && return 0
    kill -9 "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    return 0
}

ui_cleanup() {
    local pid
    for pid in "${UI_STARTED_PIDS[@]}"; do
        stop_program "$pid"
    done
    UI_STARTED_PIDS=()
}
trap ui_cleanup EXIT

# Saves the whole screen as $TEST_TMP/<name>.png, and a copy into
# SCREENSHOT_DIR when that is set.
screenshot() {
    local name=$1
    import -window root "$TEST_TMP/$name.png" || return 1
    if [ -n "${SCREENSHOT_DIR:-}" ]; then
        mkdir -p "$SCREENSHOT_DIR" && cp "$TEST_TMP/$name.png" "$SCREENSHOT_DIR/"
    fi
}

# Colour of one screen pixel in a screenshot, as "r,g,b".
pixel_rgb() {
    local file=$1 x=$2 y=$3
    convert "$file" -format "%[fx:int(255*p{$x,$y}.r)],%[fx:int(255*p{$x,$y}.g)],%[fx:int(255*p{$x,$y}.b)]" info:
}

# The simulated library's call log, $VEXITRA_SIM_LOG.
# wait_log PATTERN [SECONDS]: waits (10 s unless told) for a line matching
# the grep pattern; returns 1 when none came.
wait_log() {
    local pattern=$1 tries=$((${2:-10} * 5))
    for _ in $(seq 1 "$tries"); do
        grep -q -- "$pattern" "$VEXITRA_SIM_LOG" 2> /dev/null && return 0
        sleep 0.2
    done
    return 1
}
# log_lines: how many lines the log has, to mark where a step's calls begin.
log_lines() { wc -l < "$VEXITRA_SIM_LOG"; }

# Assertions: each prints what differed and returns 1, so `|| fail=1` or
# `set -e` both work.
expect_eq() {
    local expected=$1 actual=$2 what=${3:-value}
    if [ "$expected" != "$actual" ]; then
        echo "FAIL: $what: expected [$expected], got [$actual]" >&2
        return 1
    fi
}

expect_contains() {
    local needle=$1 haystack=$2 what=${3:-output}
    if [[ "$haystack" != *"$needle"* ]]; then
        echo "FAIL: $what: [$needle] not in [$haystack]" >&2
        return 1
    fi
}

# The value of one key in key=value lines, as "ui msgbox" prints them (the
# value runs to the end of its line).
field() {
    local key=$1 text=$2 line
    while IFS= read -r line; do
        case "$line" in
            "$key="*) printf '%s\n' "${line#"$key"=}"; return 0 ;;
        esac
    done <<< "$text"
    return 1
}

# The value of one key among blank-separated key=value words, as "ui state"
# and "ui rect" print them.
word() {
    local key=$1 text=$2 item
    for item in $text; do
        case "$item" in
            "$key="*) printf '%s\n' "${item#"$key"=}"; return 0 ;;
        esac
    done
    return 1
}
