#!/usr/bin/env bash
# The automatic save's daily file as the Windows build writes it: the first
# save creates it, later saves replace it in one step with one more column
# (Windows will not rename over an existing file, so this path differs from
# Linux), and a day with another window keeps every earlier line. Both
# builds must leave the same bytes. A save cut short goes on from its
# ".new".
set -u

WTOOL="${WIN_BIN:?}/scopefiles_tool.exe"
NTOOL="${NATIVE_BIN:?}/scopefiles_tool"
[ -f "$WTOOL" ] || { echo "SKIP: Windows scopefiles_tool.exe not built"; exit 77; }
[ -x "$NTOOL" ] || { echo "SKIP: native scopefiles_tool not built"; exit 77; }
command -v wine >/dev/null || { echo "SKIP: wine missing"; exit 77; }

fail() { echo "FAIL: $*"; exit 1; }
win() { timeout 60 wine "$WTOOL" "$@"; }
nat() { "$NTOOL" "$@"; }

three_days() {  # tool-function file
    "$1" daily-save "$2" 2026:12:14 400,0,800 40,40 &&
    "$1" daily-save "$2" 2026:12:15 40,80,120 0,10 &&
    "$1" daily-save "$2" 2026:12:16 5 0,0
}
three_days win "Z:$TEST_TMP/Panel_1.txt" || fail "Windows build could not save"
three_days nat "$TEST_TMP/native_1.txt" || fail "native build could not save"
printf 'Date\t2026:12:14\t2026:12:15\t2026:12:16\r\nX0\t400\t40\t5\r\nX1\t0\t80\t\r\nX2\t800\t120\t\r\nXAvr\t400\t80\t5\r\nY0\t40\t0\t\r\nY1\t40\t10\t\r\nYAvr\t40\t5\t\r\n' \
    >"$TEST_TMP/expected.txt"
cmp "$TEST_TMP/Panel_1.txt" "$TEST_TMP/expected.txt" || {
    diff <(cat -A "$TEST_TMP/Panel_1.txt") <(cat -A "$TEST_TMP/expected.txt")
    fail "the Windows build's daily file"
}
cmp "$TEST_TMP/native_1.txt" "$TEST_TMP/expected.txt" || fail "the native build's daily file"
[ ! -e "$TEST_TMP/Panel_1.txt.new" ] || fail "a temporary file was left behind"

# A save cut short between writing the new file and putting it in place
# leaves only "<file>.new"; the next save goes on from it. A ".new" beside
# the file is a failed write's leftover and is ignored.
printf 'Date\t2026:12:14\r\nX0\t400\r\nXAvr\t400\r\n' >"$TEST_TMP/Cut_1.txt.new"
win daily-save "Z:$TEST_TMP/Cut_1.txt" 2026:12:15 40 - || fail "Windows build could not save after a cut-short save"
printf 'Date\tjunk\r\n' >"$TEST_TMP/Cut_1.txt.new"
win daily-save "Z:$TEST_TMP/Cut_1.txt" 2026:12:16 5 - || fail "Windows build could not save over a leftover"
printf 'Date\t2026:12:14\t2026:12:15\t2026:12:16\r\nX0\t400\t40\t5\r\nXAvr\t400\t40\t5\r\n' \
    >"$TEST_TMP/expected_cut.txt"
cmp "$TEST_TMP/Cut_1.txt" "$TEST_TMP/expected_cut.txt" || {
    diff <(cat -A "$TEST_TMP/Cut_1.txt") <(cat -A "$TEST_TMP/expected_cut.txt")
    fail "the history of a cut-short save was lost"
}
[ ! -e "$TEST_TMP/Cut_1.txt.new" ] || fail "the cut-short save's file was left behind"

# A save that cannot be written says so and leaves nothing half-written.
if win daily-save "Z:$TEST_TMP/no-such-dir/Panel_1.txt" 2026:12:17 1 1 2>"$TEST_TMP/err.txt"; then
    fail "a save into a missing directory reported success"
fi
grep -q "Cannot write the file" "$TEST_TMP/err.txt" || fail "no reason given: $(cat "$TEST_TMP/err.txt")"
echo "PASS"
