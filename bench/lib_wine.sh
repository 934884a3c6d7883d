# Sourced by the benchmarks that measure a Windows program under Wine:
#   wine_bench_setup <build dir> <program.exe> <first display number>
# picks the Windows build this machine can run (the 64-bit one where it
# cannot execute 32-bit code), sets Wine's environment, starts an Xvfb
# display of its own, prepares the prefix once, and leaves WIN_BIN (where the
# program is) and WORK (a scratch directory, removed on exit) behind.
# Fails when the program was not built.

wine_bench_setup() {
    local build=$1 program=$2 first_display=$3
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    if "$root/scripts/can-run-32bit"; then
        WIN_BIN=$build/win/bin
        export WINEARCH=win32
        export WINEPREFIX=${WINEPREFIX:-$build/wineprefix32}
    else
        WIN_BIN=$build/win64/bin
        export WINEARCH=win64
        export WINEPREFIX=${WINEPREFIX:-$build/wineprefix64}
        bash "$root/scripts/wine-shim" "$build/wine-shim"
        export PATH="$build/wine-shim:$PATH"
        echo "note: this machine cannot execute 32-bit code; measuring the 64-bit build"
    fi
    if [ ! -f "$WIN_BIN/$program" ]; then
        echo "run.sh: $WIN_BIN/$program is missing (build target ${program%.exe})" >&2
        exit 1
    fi

    WORK=$(mktemp -d)
    XVFB_PID=
    trap '{ [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null; } || true; rm -rf "$WORK"' EXIT
    local n
    for n in $(seq "$first_display" $((first_display + 39))); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
            Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
            XVFB_PID=$!
            export DISPLAY=":$n"
            break
        fi
    done
    for _ in $(seq 1 50); do
        [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break
        sleep 0.1
    done
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "preparing the Wine prefix $WINEPREFIX (once) ..." >&2
        timeout 300 wine wineboot.exe -i >"$WORK/wineboot.log" 2>&1 || true
        wineserver -w 2>/dev/null || true
    fi
}
