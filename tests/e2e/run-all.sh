#!/usr/bin/env bash
# Runs the end-to-end scripts (tests/e2e/test_*.sh, or those named on the
# command line) against built programs: one Xvfb display and one Wine prefix
# for the whole run, a fresh directory per script.
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${VEXITRA_BUILD_DIR:-$ROOT/build}
export SOURCE_DIR=$ROOT
export NATIVE_BIN=$BUILD/native/bin
export WINEDEBUG=-all
if "$ROOT/scripts/can-run-32bit"; then
    export WIN_BIN=$BUILD/win/bin
    export WINEARCH=win32
    export WINEPREFIX=${WINEPREFIX:-$BUILD/wineprefix32}
else
    # The 64-bit build of the same sources, under 64-bit Wine.
    export WIN_BIN=$BUILD/win64/bin
    export WINEARCH=win64
    export WINEPREFIX=${WINEPREFIX:-$BUILD/wineprefix64}
    bash "$ROOT/scripts/wine-shim" "$BUILD/wine-shim"
    export PATH="$BUILD/wine-shim:$PATH"
    echo "e2e: this machine cannot execute 32-bit code; Windows programs run as their 64-bit build"
fi
# No Mono or Gecko installer prompts on a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="

E2E_TMP="$BUILD/e2e"
rm -rf "$E2E_TMP"
mkdir -p "$E2E_TMP"

XVFB_PID=
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" >/dev/null 2>&1 || true
}
trap cleanup EXIT

# A display of our own, whatever the caller has.
for n in $(seq 91 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$E2E_TMP/xvfb.log" 2>&1 &
        XVFB_PID=$!
        export DISPLAY=":$n"
        break
    fi
done
for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/${DISPLAY#:}" ] || [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break
    sleep 0.1
done

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "e2e: preparing the Wine prefix (once) ..."
    timeout 300 wine wineboot.exe -i >"$E2E_TMP/wineboot.log" 2>&1 || echo "e2e: wineboot reported a problem" >&2
    wineserver -w 2>/dev/null || true
fi

if [ "$#" -gt 0 ]; then
    tests=("$@")
else
    tests=("$ROOT"/tests/e2e/test_*.sh)
fi

pass=0 fail=0 skip=0
failed=()
for t in "${tests[@]}"; do
    name=$(basename "$t" .sh)
    export TEST_TMP="$E2E_TMP/$name"
    mkdir -p "$TEST_TMP"
    start=$(date +%s)
    timeout 600 bash "$t" >"$TEST_TMP/output.log" 2>&1
    rc=$?
    secs=$(( $(date +%s) - start ))
    case $rc in
        0) pass=$((pass + 1)); echo "PASS  $name (${secs}s)" ;;
        77) skip=$((skip + 1)); echo "SKIP  $name: $(tail -n1 "$TEST_TMP/output.log")" ;;
        *) fail=$((fail + 1)); failed+=("$name"); echo "FAIL  $name (exit $rc, ${secs}s)"
           sed 's/^/      | /' "$TEST_TMP/output.log" | tail -n 40 ;;
    esac
done

echo "e2e: $pass passed, $fail failed, $skip skipped"
[ "$fail" -eq 0 ]
