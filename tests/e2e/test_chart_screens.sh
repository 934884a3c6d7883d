#!/bin/bash
# The scope's charts on the screen, compared pixel for pixel with reference
# pictures: a frame whose every receiver has a fixed level (so that every
# dump is the same), shown as lines with markers (Maximal IR, a reference
# capture under the filtered live trace, weak and dead receivers marked), as
# bars, and as lines over one module window. Each chart control is cut out
# of a screenshot once two screenshots in a row agree (the dumps keep
# coming) and compared with tests/e2e/chart_reference/<name>.png; the number
# of differing pixels is printed for each.
#
#   CHART_SCREENS_SAVE=<dir>   write the pictures there instead of comparing
#                              (how the references are made)
#   CHART_SCREENS_TOLERANCE=n  differing pixels allowed per picture (default 0)

. "$SOURCE_DIR/tests/e2e/lib_ui.sh"

ui_begin --app Lumivane.exe VexitraLib.dll

MAIN="Vexitra Lumivane"
REFERENCE="$SOURCE_DIR/tests/e2e/chart_reference"
TOLERANCE=${CHART_SCREENS_TOLERANCE:-0}

# Levels of every receiver, fixed: a wave between 30 and 100 with dead
# receivers (0, black markers and bars), low ones (1 .. 14, grey bars) and
# weak ones (blue markers in Maximal IR).
levels() {
    awk -v n="$1" -v phase="$2" 'BEGIN {
        for (i = 0; i < n; ++i) {
            v = int(65 + 35 * sin((i + phase) * 0.21))
            if (i % 23 == 7) v = 0
            else if (i % 17 == 3) v = 1 + i % 14
            else if (i % 29 == 11) v = 20
            printf "%s%d", (i ? "," : ""), v
        }
    }'
}
cat > "$TEST_TMP/frames.sim" << SIM
frame name="Wall/Rev3" ver=3.01 type=0 usb=9 xcells=150 ycells=90 xmodule=16 ymodule=16 dumpms=40
levels usb=9 x=$(levels 150 0) y=$(levels 90 5)
SIM
export VEXITRA_SIM="$TEST_TMP/frames.sim"
export VEXITRA_SIM_HOME="$TEST_TMP/home"
export VEXITRA_SIM_LOG="$TEST_TMP/calls.log"
mkdir -p "$VEXITRA_SIM_HOME"

# Cuts chart control <id> out of screenshot <file> into <out>.
crop_chart() {
    local file=$1 id=$2 out=$3 rect
    rect=$(ui rect "$MAIN" "$id") || return 1
    convert "$file" -crop "$(word width "$rect")x$(word height "$rect")+$(word x "$rect")+$(word y "$rect")" \
        +repage "$out"
}

# Screenshots until the two charts look the same in two shots in a row,
# then keeps them as <name>-x.png (control 1001) and <name>-y.png (1000).
steady_charts() {
    local name=$1 try
    for try in $(seq 1 40); do
        import -window root "$TEST_TMP/shot.png" || return 1
        crop_chart "$TEST_TMP/shot.png" 1001 "$TEST_TMP/$name-x.new.png" || return 1
        crop_chart "$TEST_TMP/shot.png" 1000 "$TEST_TMP/$name-y.new.png" || return 1
        if [ "$try" -gt 1 ] &&
            compare -metric AE "$TEST_TMP/$name-x.new.png" "$TEST_TMP/$name-x.png" null: 2> /dev/null &&
            compare -metric AE "$TEST_TMP/$name-y.new.png" "$TEST_TMP/$name-y.png" null: 2> /dev/null; then
            return 0
        fi
        mv "$TEST_TMP/$name-x.new.png" "$TEST_TMP/$name-x.png"
        mv "$TEST_TMP/$name-y.new.png" "$TEST_TMP/$name-y.png"
        sleep 0.3
    done
    echo "the charts of $name never stood still" >&2
    return 1
}

# Compares (or saves) <name>-x and <name>-y.
judge() {
    local name=$1 axis picture reference differing
    for axis in x y; do
        picture="$TEST_TMP/$name-$axis.png"
        if [ -n "${CHART_SCREENS_SAVE:-}" ]; then
            mkdir -p "$CHART_SCREENS_SAVE" && cp "$picture" "$CHART_SCREENS_SAVE/"
            echo "$name-$axis: saved"
            continue
        fi
        reference="$REFERENCE/$name-$axis.png"
        if [ ! -f "$reference" ]; then
            bad "no reference picture $reference"
            continue
        fi
        differing=$(compare -metric AE "$picture" "$reference" "$TEST_TMP/$name-$axis.diff.png" 2>&1)
        echo "$name-$axis: $differing pixels differ from the reference"
        case $differing in
            '' | *[!0-9]*) bad "$name-$axis: compare failed: $differing" ;;
            *) [ "$differing" -le "$TOLERANCE" ] || bad "$name-$axis: $differing pixels differ" ;;
        esac
    done
}

cd "$APP" || exit 1
WIN_BIN="$APP" start_program Lumivane.exe
ui wait "$MAIN" 30000 || { echo "FAIL: the main dialog never appeared" >&2; exit 1; }
for _ in $(seq 1 50); do
    [ -n "$(ui rows "$MAIN" 1037)" ] && break
    sleep 0.2
done
ui clickrow "$MAIN" 1037 0 > /dev/null || bad "select the frame"
wait_log '^setDump 9 1$' 20 || bad "no Ambient+IR after the selection"

# Lines with markers in Maximal IR (the average sets the weak bound), a
# capture of the full levels under the live trace at two thirds.
ui click "$MAIN" 1014 || bad "Maximal IR"
wait_log '^setDump 9 5$' 20 || bad "no Maximal IR"
ui click "$MAIN" 1048 || bad "Capture1"
ui click "$MAIN" 1049 || bad "Filter"
steady_charts lines && judge lines || bad "lines"

ui click "$MAIN" 1047 || bad "Bar"
steady_charts bars && judge bars || bad "bars"

# Lines again, over X module 2 and Y module 3: few points, long segments.
ui click "$MAIN" 1047 || bad "Bar again"
ui click "$MAIN" 1021 || bad "X module 2"
ui click "$MAIN" 1031 || bad "Y module 3"
steady_charts module && judge module || bad "module"

ui close "$MAIN" || bad "close the main window"
if [ "$failures" -ne 0 ]; then
    echo "pictures kept in $TEST_TMP" >&2
    exit 1
fi
echo "PASS"
