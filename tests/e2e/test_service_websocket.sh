#!/usr/bin/env bash
# VexitraService --websocket (native): the command line; a real browser
# (headless Chromium, the osc package's browser build) and a Python client
# record every bundle of taps, a drag, a held finger, a 40-finger hand and a
# flood, byte for byte the same as the UDP copy; a client that connects while
# a finger is held sees it at once; a client that stops reading loses bundles
# and is closed while the others go on; a port taken by another program is
# reported and the rest goes on; a plain HTTP request gets 400.
set -u

SERVICE="$NATIVE_BIN/VexitraService"
[ -x "$SERVICE" ] && [ -f "$NATIVE_BIN/VexitraLib.so" ] || { echo "native VexitraService or VexitraLib.so not built"; exit 77; }

. "$SOURCE_DIR/tests/e2e/lib_service.sh"
. "$SOURCE_DIR/tests/e2e/lib_websocket.sh"
websocket_prerequisites

# The command line.
out=$("$SERVICE" --version) && [ "$out" = "VexitraService $(cat "$NATIVE_BIN/../version.txt")" ] ||
    fail "--version printed: $out"
"$SERVICE" --help | grep -q -- "--websocket-bind ADDRESS" || fail "--help lists no --websocket-bind"
"$SERVICE" --websocket-bind 127.1 >"$TEST_TMP/bad.out" 2>"$TEST_TMP/bad.err"
rc=$?
[ "$rc" -eq 2 ] && [ ! -s "$TEST_TMP/bad.out" ] && grep -q "^Usage: VexitraService" "$TEST_TMP/bad.err" ||
    fail "bad address: exit code $rc, stderr $(cat "$TEST_TMP/bad.err")"

PORT=$(free_udp_port)
PORT2=$(free_udp_port)
write_websocket_script "$TEST_TMP/sim.txt" "$PORT" 4000 6000 "$PORT2"
start_udp_recorder "$PORT"
# Another program holds the second port's TCP side.
"$WS_PY" -c 'import socket,sys,time; s=socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(600)' "$PORT2" &
PIDS+=($!)

URL="ws://127.0.0.1:$PORT/"
start_browser "$URL"
start_ws_client record "$URL" "$TEST_TMP/good.txt"
start_ws_client stall "$URL" "$TEST_TMP/slow.txt" 3

cd "$TEST_TMP" || exit 1
VEXITRA_SIM="$TEST_TMP/sim.txt" VEXITRA_SIM_HOME="$TEST_TMP" "$SERVICE" --websocket >"$TEST_TMP/service.log" 2>&1 &
SERVICE_PID=$!
PIDS+=("$SERVICE_PID")

wait_for "$TEST_TMP/service.log" "^\[WebSocket\] listening on ws://127\.0\.0\.1:$PORT/\$" 10 || fail "no listening line"
touch "$TEST_TMP/listening"
wait_for "$TEST_TMP/service.log" "^tuio_server start 127\.0\.0\.1 $PORT2\$" 10 || fail "the second port did not start"
[ "$(grep -c "cannot listen on 127.0.0.1:$PORT2" "$TEST_TMP/service.log")" -eq 1 ] || fail "the taken port is not reported once"
# Three clients (browser, recorder, slow) before the first touch.
deadline=$((SECONDS + 10))
while [ "$(grep -c "port $PORT: client .* connected" "$TEST_TMP/service.log")" -lt 3 ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the clients did not connect"
    sleep 0.1
done
# A late client while session 3 is held.
wait_udp_alive 3 15 || fail "the held finger did not come"
start_ws_client record "$URL" "$TEST_TMP/late.txt"
wait_for "$TEST_TMP/late.txt" "^[0-9a-f]+\$" 20 || fail "the late client got nothing"
check_catch_up "$TEST_TMP/late.txt"

# Not a WebSocket request: 400, and the service goes on.
reply=$("$WS_PY" -c 'import socket,sys; s=socket.create_connection(("127.0.0.1", int(sys.argv[1]))); s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n"); print(s.recv(100).split(b"\r\n")[0].decode())' "$PORT")
[ "$reply" = "HTTP/1.1 400 Bad Request" ] || fail "plain request answered: $reply"

# The slow client is dropped after 10 s of not reading, its bundles counted.
wait_for "$TEST_TMP/service.log" "^\[WebSocket\] port $PORT: client .* closed, not reading" 40 ||
    fail "the client that does not read was not closed"
touch "$TEST_TMP/slow.txt.resume"
wait_for "$TEST_TMP/slow.txt" "^(ended|still open)" 20 || fail "the slow client did not wake up"
wait_for "$TEST_TMP/slow.txt" "^ended" 1 || fail "the slow client's connection was still open"
grep -qE "^\[WebSocket\] port $PORT: bundles dropped for clients that do not read: [1-9]" "$TEST_TMP/service.log" ||
    fail "no drop count"
grep -qE "^\[WebSocket\] port $PORT: client .* closed, not reading" "$TEST_TMP/service.log" || fail "no close line"

kill "$SERVICE_PID"
wait "$SERVICE_PID" 2>/dev/null
sleep 1
check_websocket_copy "$TEST_TMP/browser.txt" browser
check_websocket_copy "$TEST_TMP/good.txt" python

echo "service websocket native: ok"
