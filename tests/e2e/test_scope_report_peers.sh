#!/usr/bin/env bash
# The scope's File Report as spreadsheet programs read it: the BIFF2 sheet
# that Lumivane writes opens in Python's xlrd and converts in LibreOffice
# to the expected cells (labels only; numbers as text; the empty row before
# each average; zero entries counted in the average).
set -u

TOOL="${NATIVE_BIN:?}/scopefiles_tool"
[ -x "$TOOL" ] || { echo "SKIP: scopefiles_tool not built"; exit 77; }

# Debian's xlrd lives with the system's Python.
PYTHON=
for p in /usr/bin/python3 python3; do
    if command -v "$p" >/dev/null && "$p" -c 'import xlrd' 2>/dev/null; then PYTHON=$p; break; fi
done
[ -n "$PYTHON" ] || { echo "SKIP: python3-xlrd missing"; exit 77; }
command -v libreoffice >/dev/null || { echo "SKIP: libreoffice missing"; exit 77; }

fail() { echo "FAIL: $*"; exit 1; }

# One sheet per case; the expected rows as CSV (what LibreOffice writes).
"$TOOL" report "$TEST_TMP/both.xls" 400,0,800 40,40 || fail "report not written"
cat >"$TEST_TMP/both.expected" <<'CSV'
,X-Side,index,Value,,Y-Side,index,Value
,X,0,400,,Y,0,40
,X,1,0,,Y,1,40
,X,2,800,,,,
,,,,,Average :,,40
,Average :,,400,,,,
CSV
"$TOOL" report "$TEST_TMP/ydark.xls" 10200,4000 0,0,0 || fail "report not written"
cat >"$TEST_TMP/ydark.expected" <<'CSV'
,X-Side,index,Value,,Y-Side,index,Value
,X,0,10200,,,,
,X,1,4000,,,,
,,,,,,,
,Average :,,7100,,,,
CSV
# A whole 150-cell axis.
xs=$(seq -s, 1 150)
"$TOOL" report "$TEST_TMP/long.xls" "$xs" - || fail "report not written"
{
    echo ",X-Side,index,Value,,Y-Side,index,Value"
    for i in $(seq 0 149); do echo ",X,$i,$((i + 1)),,,,"; done
    echo ",,,,,,,"
    echo ",Average :,,75,,,,"
} >"$TEST_TMP/long.expected"

# xlrd: a BIFF2 worksheet whose every cell is text.
"$PYTHON" - "$TEST_TMP" both ydark long <<'PY' || fail "xlrd does not read the sheets as expected"
import csv, sys, xlrd
folder = sys.argv[1]
for name in sys.argv[2:]:
    book = xlrd.open_workbook(f"{folder}/{name}.xls", logfile=open("/dev/null", "w"))
    assert book.biff_version == 20, (name, book.biff_version)
    sheet = book.sheet_by_index(0)
    with open(f"{folder}/{name}.expected", newline="") as f:
        expected = [row for row in csv.reader(f)]
    got = []
    for r in range(sheet.nrows):
        row = []
        for c in range(8):
            if c < sheet.ncols:
                cell = sheet.cell(r, c)
                assert cell.ctype in (xlrd.XL_CELL_TEXT, xlrd.XL_CELL_EMPTY), (name, r, c, cell)
                row.append(cell.value)
            else:
                row.append("")
        got.append(row)
    assert got == expected, (name, got, expected)
print("xlrd: ok")
PY

# LibreOffice: every sheet to CSV in one run.
export HOME="$TEST_TMP/lohome"
mkdir -p "$HOME" "$TEST_TMP/csv"
timeout 180 libreoffice -env:UserInstallation="file://$TEST_TMP/loprofile" --headless \
    --convert-to csv --outdir "$TEST_TMP/csv" \
    "$TEST_TMP/both.xls" "$TEST_TMP/ydark.xls" "$TEST_TMP/long.xls" >"$TEST_TMP/libreoffice.log" 2>&1 ||
    { cat "$TEST_TMP/libreoffice.log"; fail "LibreOffice conversion failed"; }
for name in both ydark long; do
    [ -f "$TEST_TMP/csv/$name.csv" ] || { cat "$TEST_TMP/libreoffice.log"; fail "LibreOffice wrote no $name.csv"; }
    # LibreOffice ends lines with LF; trailing empty rows are not written.
    if ! diff <(tr -d '\r' <"$TEST_TMP/csv/$name.csv") "$TEST_TMP/$name.expected" >"$TEST_TMP/$name.diff"; then
        cat "$TEST_TMP/$name.diff"
        fail "LibreOffice reads $name.xls differently"
    fi
done
echo "libreoffice: ok"
echo "PASS"
