#!/usr/bin/env bash
# Runs the TUIO benchmarks of a native build and ends with one summary table:
# each send variant as a ratio to the bare send of the same bytes, the
# callback-to-arrival latency and the idle CPU share. Builds nothing.
# Usage: bench/run.sh <native build dir>
set -eu
BUILD=${1:?usage: run.sh <native build dir>}
BIN=$BUILD/bin
HERE=$(cd "$(dirname "$0")" && pwd)
JSON=$(mktemp)
LATENCY=$(mktemp)
IDLE=$(mktemp)
trap 'rm -f "$JSON" "$LATENCY" "$IDLE"' EXIT

# Figures from an unoptimised build say little about the shipped program.
BUILD_TYPE=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
case "$BUILD_TYPE" in
Release | RelWithDebInfo | MinSizeRel) ;;
*) echo "note: $BUILD is built as '${BUILD_TYPE:-no build type}' (no optimisation); configure with -DCMAKE_BUILD_TYPE=Release for representative figures" ;;
esac

# Three repetitions each; the summary takes the medians, so one noisy run
# (a loopback send is a system call) does not swing a ratio.
"$BIN/tuio_send_bench" --benchmark_min_time=0.5 --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$JSON" --benchmark_out_format=json
echo
"$BIN/tuio_latency_bench" | tee "$LATENCY"
echo
bash "$HERE/idle_cpu.sh" "$BIN" 5 | tee "$IDLE"

python3 - "$JSON" "$LATENCY" "$IDLE" "${BUILD_TYPE:-none}" <<'PY'
import json, re, sys

runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name", "median") == "median":
        runs[b.get("run_name", b["name"]).replace("_median", "")] = b["cpu_time"]

def ratio(name, n):
    return runs[f"{name}/{n}"] / runs[f"BM_RawSend/{n}"]

latency = open(sys.argv[2]).read()
idle = open(sys.argv[3]).read()
def find(pattern, text):
    m = re.search(pattern, text)
    return m.group(1) if m else "?"

print()
print(f"Summary (build type: {sys.argv[4]}; CPU time per frame, median of 3)")
print()
columns = [("bare send (floor)", "BM_RawSend"),
           ("publisher (oscpack)", "BM_PublisherCommitFrame"),
           ("liblo, same messages", "BM_LibloBundle")]
print("  cursors | " + " | ".join(f"{title:>20}" for title, _ in columns))
print("  --------+-" + "-+-".join("-" * 20 for _ in columns))
for n in (1, 10, 24):
    cells = [f"{runs[f'{name}/{n}']:8.0f} ns {ratio(name, n):6.2f}x" for _, name in columns]
    print(f"  {n:7d} | " + " | ".join(f"{cell:>20}" for cell in cells))
print()
print("  The floor sends the publisher's datagrams ready-made (24 cursors: two")
print("  datagrams, 1484 + 252 bytes). liblo builds the same messages but sends")
print("  24 cursors as one oversized datagram, so its 24-cursor ratio is not like")
print("  for like.")
print()
print(f"  callback-to-arrival latency: p50 {find(r'p50 ([0-9.]+) us', latency)} us,"
      f" p99 {find(r'p99 ([0-9.]+) us', latency)} us, max {find(r'max ([0-9.]+) us', latency)} us")
print(f"  idle CPU share of VexitraService: {find(r': ([0-9.]+%) of one core', idle)} of one core"
      " (the main loop polls 10000 times between 1 ms sleeps)")
PY
