#!/usr/bin/env bash
# Callback-to-arrival latency of the frame bundle over UDP and WebSocket, the
# native build and the Windows build under Wine (websocket_latency_bench).
# It binds fixed loopback ports (39340..39345): run it in a network
# namespace of its own where others share the machine:
#   unshare -n bash -c 'ip link set lo up; bash bench/websocket/run.sh build'
# Usage: bench/websocket/run.sh <build dir> [events, default 10000]
set -eu
BUILD=$(cd "${1:?usage: run.sh <build dir> [events]}" && pwd)
EVENTS=${2:-10000}
HERE=$(cd "$(dirname "$0")" && pwd)

echo "native:"
"$BUILD/native/bin/websocket_latency_bench" "$EVENTS" | grep -v '^\[Service\]\|^tuio_server'
echo

. "$HERE/../lib_wine.sh"
wine_bench_setup "$BUILD" websocket_latency_bench.exe 140
echo "Windows build under Wine ($(wine --version 2>/dev/null || echo wine)):"
(cd "$WIN_BIN" && wine websocket_latency_bench.exe "$EVENTS") | tr -d '\r' | grep -v '^\[Service\]\|^tuio_server'
