#!/usr/bin/env bash
# Runs the TUIO benchmarks of a native build and prints each send variant as
# a ratio to the bare send of the same bytes. Builds nothing.
# Usage: bench/run.sh <native build dir>
set -eu
BUILD=${1:?usage: run.sh <native build dir>}
BIN=$BUILD/bin
HERE=$(cd "$(dirname "$0")" && pwd)
JSON=$(mktemp)
trap 'rm -f "$JSON"' EXIT

"$BIN/tuio_send_bench" --benchmark_min_time=0.5 --benchmark_out="$JSON" --benchmark_out_format=json
python3 - "$JSON" <<'PY'
import json, sys
runs = {b["name"]: b["cpu_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
print("\nper frame, as a ratio to the bare send of the same bytes:")
for n in (1, 10, 24):
    floor = runs[f"BM_RawSend/{n}"]
    print(f"  {n:2d} cursors: publisher (oscpack) {runs[f'BM_PublisherCommitFrame/{n}'] / floor:5.2f}x"
          f"   liblo {runs[f'BM_LibloBundle/{n}'] / floor:5.2f}x   (bare send {floor:.0f} ns)")
PY
echo
"$BIN/tuio_latency_bench"
echo
bash "$HERE/idle_cpu.sh" "$BIN" 5
