#!/usr/bin/env bash
# The simulated frame library as a program sees it: loaded by file name,
# driven by the environment (script, store directory, call log), its store
# read again by the next process (by enumeration index until the process
# has been handed usbindexNo values, by usbindexNo from then on), its
# callbacks replayed on its own thread, and a process that exits while a
# replay loops is not held up by it.
set -u

LIBRARY="${NATIVE_BIN:?}/VexitraLib.so"
[ -f "$LIBRARY" ] || { echo "SKIP: native VexitraLib.so not built"; exit 77; }
command -v python3 >/dev/null || { echo "SKIP: python3 missing"; exit 77; }
python3 -c 'import ctypes' 2>/dev/null || { echo "SKIP: python3 without ctypes"; exit 77; }

fail() { echo "FAIL: $*"; for f in "$TEST_TMP"/*.log; do echo "--- $f"; cat "$f"; done; exit 1; }

mkdir -p "$TEST_TMP/home"
cat >"$TEST_TMP/sim.txt" <<'SIM'
# two frames, one of them bad on purpose at line 4
frame name="Panel/Rev2" ver=2.10 usb=7 xcells=150 ycells=90
frame name="Second" usb=9
frame usb=11 colour=blue
host usb=9 tuio=1 port=4444 address=127.0.0.1
touch at=0 port=4444 id=1 type=2 x=0.5 y=0.5
touch at=20 port=4444 id=1 type=1 x=0.5 y=0.5
loop ms=30
SIM
export VEXITRA_SIM="$TEST_TMP/sim.txt"
export VEXITRA_SIM_HOME="$TEST_TMP/home"
export VEXITRA_SIM_LOG="$TEST_TMP/calls.log"

cat >"$TEST_TMP/driver.py" <<'PY'
import ctypes, sys, time
lib = ctypes.CDLL(sys.argv[1])
step = sys.argv[2]

class HostConfig(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("raw", ctypes.c_ubyte * 96)]

def hostconfig_with_port(port):
    c = HostConfig()
    c.raw[1] = 1                      # TuioMode
    c.raw[12] = port & 255            # TuioPort, little-endian
    c.raw[13] = port >> 8
    for i, ch in enumerate(b"10.0.0.5"):
        c.raw[16 + i] = ch
    return c

def port_of(c):
    return c.raw[12] | (c.raw[13] << 8)

if step == "first":
    assert lib.getUSBConnectCount() == 2, "two good frames"
    name = ctypes.create_string_buffer(128)
    ver = ctypes.create_string_buffer(128)
    devtype, usb = ctypes.c_int(-1), ctypes.c_int(-1)
    assert lib.getDeviceinfo(0, name, ver, ctypes.byref(devtype), ctypes.byref(usb)) == 1
    assert (name.value, ver.value, devtype.value, usb.value) == (b"Panel/Rev2", b"2.10", 0, 7), \
        (name.value, ver.value, devtype.value, usb.value)
    c = hostconfig_with_port(50000)
    lib.setHostConfig(7, ctypes.byref(c))
    print("stored")
elif step == "second":
    # As the service asks, by enumeration index: index 0 is usb 7, whose
    # record the first process stored, index 1 is usb 9.
    for device, port in ((0, 50000), (1, 4444)):
        c = HostConfig()
        assert lib.getHostConfig(device, ctypes.byref(c)) == 1, device
        assert port_of(c) == port, (device, port_of(c))
    # Once enumeration has handed out usbindexNo values, as the controller
    # asks: by usbindexNo, and 1 no longer names a frame.
    name = ctypes.create_string_buffer(128)
    ver = ctypes.create_string_buffer(128)
    devtype, usb = ctypes.c_int(-1), ctypes.c_int(-1)
    assert lib.getDeviceinfo(1, name, ver, ctypes.byref(devtype), ctypes.byref(usb)) == 1
    assert usb.value == 9, usb.value
    for device, port in ((7, 50000), (9, 4444)):
        c = HostConfig()
        assert lib.getHostConfig(device, ctypes.byref(c)) == 1, device
        assert port_of(c) == port, (device, port_of(c))
    assert lib.getHostConfig(1, ctypes.byref(HostConfig())) == 0
    events = []
    CB = ctypes.CFUNCTYPE(None, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_float,
                          ctypes.c_float, ctypes.c_int, ctypes.c_int)
    keep = CB(lambda *a: events.append(a))
    lib.setVexitraTuioCB(keep)
    deadline = time.time() + 5
    while len(events) < 4 and time.time() < deadline:
        time.sleep(0.01)
    assert len(events) >= 4, events
    assert events[0][:3] == (4444, 1, 2) and events[1][:3] == (4444, 1, 1), events[:2]
    print("replayed")
    # Exit while the loop is still running: the replay must not hold the process.
PY

timeout 20 python3 "$TEST_TMP/driver.py" "$LIBRARY" first >"$TEST_TMP/first.log" 2>"$TEST_TMP/first-err.log" ||
    fail "first process"
grep -q "line 4" "$TEST_TMP/first-err.log" || fail "bad script line not reported with its number"
grep -q "colour" "$TEST_TMP/first-err.log" || fail "bad script line report does not name the key"
[ -f "$TEST_TMP/home/Vexitra.ini" ] || fail "no Vexitra.ini in VEXITRA_SIM_HOME"

timeout 20 python3 "$TEST_TMP/driver.py" "$LIBRARY" second >"$TEST_TMP/second.log" 2>&1
rc=$?
[ "$rc" -eq 124 ] && fail "process did not exit while a replay was looping"
[ "$rc" -eq 0 ] || fail "second process (exit $rc)"
grep -q replayed "$TEST_TMP/second.log" || fail "no replay"

expected="getUSBConnectCount
getDeviceinfo 0
setHostConfig 7 "
head -n 3 "$TEST_TMP/calls.log" | sed -E 's/^(setHostConfig 7 ).*/\1/' >"$TEST_TMP/head.txt"
[ "$(cat "$TEST_TMP/head.txt")" = "$expected" ] || fail "call log lines differ"
grep -qE '^setHostConfig 7 [0-9a-f]{192}$' "$TEST_TMP/calls.log" || fail "setHostConfig record not logged as 96 bytes of hex"
grep -qE '^setVexitraTuioCB ptr$' "$TEST_TMP/calls.log" || fail "callback not logged as ptr"
echo "PASS"
