#!/bin/bash
# The shipped Windows build: every program and the frame library are 32-bit
# x86 images that need nothing beyond the system's own DLLs (the C++ runtime
# is linked in), and the library exports every entry point by its plain name.
# This holds even where 32-bit code cannot be run.

PRODUCT_BIN=$(dirname "$NATIVE_BIN")/../win/bin
PRODUCT_BIN=$(cd "$PRODUCT_BIN" 2>/dev/null && pwd) || { echo "SKIP: no 32-bit Windows build"; exit 77; }
OBJDUMP=$(command -v i686-w64-mingw32-objdump) || { echo "SKIP: i686-w64-mingw32-objdump missing"; exit 77; }

# DLLs that every Windows since 7 ships; anything else would have to travel
# with the program.
SYSTEM_DLLS=" kernel32.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll advapi32.dll shell32.dll ole32.dll msimg32.dll ws2_32.dll crypt32.dll winmm.dll msvcrt.dll "

failures=0
for image in VexitraService.exe VexitraServiceStart.exe VexitraController.exe VexitraControllerX.exe Lumivane.exe LumivaneX.exe \
    Flashwell.exe FlashwellX.exe fwpack.exe VexitraLib.dll; do
    path="$PRODUCT_BIN/$image"
    if [ ! -f "$path" ]; then
        echo "FAIL: $image was not built"
        failures=$((failures + 1))
        continue
    fi
    format=$("$OBJDUMP" -f "$path" | sed -n 's/.*file format //p')
    if [ "$format" != "pei-i386" ]; then
        echo "FAIL: $image is $format, not a 32-bit x86 image"
        failures=$((failures + 1))
    fi
    for dll in $("$OBJDUMP" -p "$path" | awk '/DLL Name:/ {print tolower($3)}'); do
        case "$SYSTEM_DLLS" in
            *" $dll "*) ;;
            *) echo "FAIL: $image needs $dll, which Windows does not ship"; failures=$((failures + 1)) ;;
        esac
    done
done

exports=$("$OBJDUMP" -p "$PRODUCT_BIN/VexitraLib.dll" | awk '/\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && NF==0 {t=0} t {print $NF}')
names=$(sed -n 's/^ *X(\([A-Za-z0-9_]*\), [A-Za-z0-9_]*).*/\1/p' "$SOURCE_DIR/devicelib/EntryPoints.h")
[ -n "$names" ] || { echo "FAIL: no entry point names read"; exit 1; }
for name in $names; do
    grep -qx "$name" <<< "$exports" || { echo "FAIL: VexitraLib.dll does not export $name"; failures=$((failures + 1)); }
done

[ "$failures" -eq 0 ] || exit 1
echo "32-bit product images: ok ($(wc -w <<< "$names") entry points exported)"
