#!/usr/bin/env bash
# Every entry point the programs look up by name must be in the simulated
# library's export table under its plain, undecorated name: GetProcAddress
# finds "getHostConfig", not "_getHostConfig" or "getHostConfig@8".
set -u

entry_points_header="${SOURCE_DIR:?}/devicelib/EntryPoints.h"
dll="${WIN_BIN:?}/VexitraLib.dll"

if ! command -v i686-w64-mingw32-objdump >/dev/null && ! command -v x86_64-w64-mingw32-objdump >/dev/null; then
    echo "SKIP: no MinGW objdump found"
    exit 77
fi
if [ ! -f "$dll" ]; then
    echo "FAIL: $dll not built"
    exit 1
fi
# The 32-bit tool first; a machine without 32-bit support tests the 64-bit
# build, which only the other tool reads.
objdump_tool=
for tool in i686-w64-mingw32-objdump x86_64-w64-mingw32-objdump; do
    if command -v "$tool" >/dev/null && timeout 60 "$tool" -p "$dll" >/dev/null 2>&1; then
        objdump_tool=$tool
        break
    fi
done
if [ -z "$objdump_tool" ]; then
    echo "FAIL: no objdump reads $dll"
    exit 1
fi

# Names from the X(name, type) list of the header.
mapfile -t names < <(grep -oE '^[[:space:]]*X\([A-Za-z0-9_]+,' "$entry_points_header" |
                     sed -E 's/^[[:space:]]*X\(([A-Za-z0-9_]+),/\1/')
if [ "${#names[@]}" -lt 40 ]; then
    echo "FAIL: read only ${#names[@]} entry-point names from $entry_points_header"
    exit 1
fi

# The name column of the export table, one name per line.
exports=$(timeout 60 "$objdump_tool" -p "$dll" |
          sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
          sed -nE 's/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]+([^[:space:]]+)$/\1/p')

status=0
for name in "${names[@]}"; do
    if ! grep -qxF "$name" <<<"$exports"; then
        echo "FAIL: $name is not exported undecorated"
        status=1
    fi
done
if grep -qE '^_|@[0-9]+$' <<<"$exports"; then
    echo "FAIL: decorated names in the export table:"
    grep -E '^_|@[0-9]+$' <<<"$exports"
    status=1
fi
[ "$status" -eq 0 ] && echo "PASS: ${#names[@]} entry points exported undecorated"
exit "$status"
