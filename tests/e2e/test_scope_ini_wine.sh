#!/usr/bin/env bash
# "Lumivane.ini" between the Windows profile calls and our own reader and
# writer: the Windows build (under Wine, through GetPrivateProfileString /
# WritePrivateProfileString) and the native build write the same bytes for
# the same devices, each reads back what the other wrote, hand-edited files
# read alike, and device names with ']' or line breaks cannot add sections.
set -u

WTOOL="${WIN_BIN:?}/scopefiles_tool.exe"
NTOOL="${NATIVE_BIN:?}/scopefiles_tool"
[ -f "$WTOOL" ] || { echo "SKIP: Windows scopefiles_tool.exe not built"; exit 77; }
[ -x "$NTOOL" ] || { echo "SKIP: native scopefiles_tool not built"; exit 77; }
command -v wine >/dev/null || { echo "SKIP: wine missing"; exit 77; }

fail() { echo "FAIL: $*"; exit 1; }
win() { timeout 60 wine "$WTOOL" "$@" | tr -d '\r'; }
nat() { "$NTOOL" "$@"; }
# Wine sees the Unix root as drive Z:.
W="Z:$TEST_TMP"

# The same devices, written by both builds.
write_devices() {  # tool-function ini
    "$1" ini-write "$2" "Panel/Rev2" 150 90 16 15 1 2 3 4 5 6 7 255 &&
    "$1" ini-write "$2" "/Panel" 64 48 16 16 0 0 0 0 0 0 0 0 &&
    "$1" ini-write "$2" "Panel" 150 90 10 15 9 2 3 4 5 6 7 255
}
write_devices win "$W/wine.ini" || fail "Windows build could not write"
write_devices nat "$TEST_TMP/native.ini" || fail "native build could not write"
cmp "$TEST_TMP/wine.ini" "$TEST_TMP/native.ini" || {
    diff <(cat -A "$TEST_TMP/wine.ini") <(cat -A "$TEST_TMP/native.ini")
    fail "the two builds write different files"
}
grep -c '^\[' "$TEST_TMP/wine.ini" | grep -qx 2 || fail "rewriting a section added another"

# Every key, through the profile call itself, in the written order.
expected="X_CELL_SIZE=150 Y_CELL_SIZE=90 X_MODULE_CELL=10 Y_MODULE_CELL=15 X_TILT1=9 Y_TILT1=2 X_TILT2=3 Y_TILT2=4 X_TILT3=5 Y_TILT3=6 X_TILT4=7 Y_TILT4=255"
keys=()
for pair in $expected; do keys+=("${pair%%=*}"); done
values=($(win ini-get "$W/wine.ini" Panel "${keys[@]}"))
got=""
for i in "${!keys[@]}"; do got="$got ${keys[$i]}=${values[$i]:-}"; done
[ "${got# }" = "$expected" ] || fail "GetPrivateProfileString reads: $got"
keys=$(sed -n '/^\[Panel\]/,/^\[\/Panel\]/p' "$TEST_TMP/wine.ini" | tr -d '\r' | grep = | cut -d= -f1 | tr '\n' ' ')
[ "$keys" = "X_CELL_SIZE Y_CELL_SIZE X_MODULE_CELL Y_MODULE_CELL X_TILT1 Y_TILT1 X_TILT2 Y_TILT2 X_TILT3 Y_TILT3 X_TILT4 Y_TILT4 " ] ||
    fail "key order: $keys"

# Each build reads what the other wrote, and a hand-edited file alike.
printf '; by hand\r\n[ panel ]\r\n x_tilt1 = 4 \r\n\r\n[SETTING]\r\nMIN_ADC_O_PER=41\r\nmin_adc_t_per="22"\r\n[Frame]\r\nX_MODULE_CELL=0x10\r\nY_TILT4=300\r\nX_TILT2=-1\r\n' \
    >"$TEST_TMP/hand.ini"
devices=("Panel/Rev2" "/Panel" "panel" "Frame" "Nobody")
for file in wine native hand; do
    w=$(win ini-read "$W/$file.ini" "${devices[@]}")
    n=$(nat ini-read "$TEST_TMP/$file.ini" "${devices[@]}")
    [ "$(echo "$w" | grep -c '^read=')" = 5 ] || fail "$file.ini: Windows read: $w"
    [ "$w" = "$n" ] || fail "$file.ini: Windows reads"$'\n'"$w"$'\n'"native reads"$'\n'"$n"
done
win ini-read "$W/hand.ini" Frame | grep -q 'read=1 X_MODULE_CELL=16 .* X_TILT2=255 .* Y_TILT4=44 MIN_ADC_O_PER=41 MIN_ADC_T_PER=22' ||
    fail "hand-edited file: $(win ini-read "$W/hand.ini" Frame)"

# A change written natively is read by the profile calls, and back.
nat ini-write "$TEST_TMP/wine.ini" "Panel" 1 1 12 12 0 0 0 0 0 0 0 0 || fail "native rewrite"
[ "$(win ini-get "$W/wine.ini" Panel X_MODULE_CELL)" = 12 ] || fail "Windows does not see the native change"
win ini-write "$W/native.ini" "Panel" 1 1 13 12 0 0 0 0 0 0 0 0 || fail "Windows rewrite"
[ "$(nat ini-get "$TEST_TMP/native.ini" Panel X_MODULE_CELL)" = 13 ] || fail "native does not see the Windows change"

# Names that would break the file, through the Windows calls.
printf '[SETTING]\r\nMIN_ADC_O_PER=40\r\n' >"$TEST_TMP/hostile.ini"
win ini-write "$W/hostile.ini" $'x]\r\n[SETTING]\r\nMIN_ADC_O_PER=1\r\n[y' 1 2 3 4 5 6 7 8 9 10 11 12 || fail "hostile write"
win ini-write "$W/hostile.ini" 'a]b' 1 2 3 4 5 6 7 8 9 10 11 12 || fail "bracket write"
sections=$(win ini-sections "$W/hostile.ini" | tr '\n' ' ')
[ "$sections" = "[SETTING] [x____SETTING___MIN_ADC_O_PER=1___y] [a_b] " ] || fail "sections: $sections"
[ "$(win ini-get "$W/hostile.ini" SETTING MIN_ADC_O_PER)" = 40 ] || fail "a device name changed SETTING"
win ini-read "$W/hostile.ini" 'a]b' | grep -q 'read=1 X_MODULE_CELL=3 ' || fail "a]b does not read its own section"
echo "PASS"
