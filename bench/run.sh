#!/usr/bin/env bash
# Runs the TUIO benchmarks of a native build and ends with one summary table:
# each send variant as a ratio to the bare send of the same bytes, the
# callback-to-arrival latency, the load taken without a drop and the idle CPU
# share, and how often the main loop wakes with Windows touch input. Builds
# nothing. bench/run_wine.sh measures the Windows build.
# Usage: bench/run.sh <native build dir> [baseline bin dir]
# The latency is measured without re-reading the frames, with re-reading every
# 2 s and with a new endpoint table every 20 ms, in the same run; the idle
# share of an earlier build (the baseline) is measured beside this one's.
set -eu
BUILD=${1:?usage: run.sh <native build dir>}
BIN=$BUILD/bin
HERE=$(cd "$(dirname "$0")" && pwd)
JSON=$(mktemp)
LATENCY=$(mktemp)
IDLE=$(mktemp)
BURST=$(mktemp)
WAKE=$(mktemp)
trap 'rm -f "$JSON" "$LATENCY" "$IDLE" "$BURST" "$WAKE"' EXIT

# Figures from an unoptimised build say little about the shipped program.
BUILD_TYPE=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
case "$BUILD_TYPE" in
Release | RelWithDebInfo | MinSizeRel) ;;
*) echo "note: $BUILD is built as '${BUILD_TYPE:-no build type}' (no optimisation); configure with -DCMAKE_BUILD_TYPE=Release for representative figures" ;;
esac

# Five repetitions each, interleaved at random so that a busy spell of the
# machine falls on all variants alike; the summary takes the medians, so one
# noisy run (a loopback send is a system call) does not swing a ratio.
"$BIN/tuio_send_bench" --benchmark_min_time=0.3 --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$JSON" --benchmark_out_format=json
echo
"$BIN/tuio_latency_bench" | tee "$LATENCY"
echo
"$BIN/tuio_burst_bench" | tee "$BURST"
echo
"$BIN/tuio_streams_latency_bench" | tee -a "$LATENCY"
echo
"$BIN/touch_wake_bench" | tee "$WAKE"
echo
bash "$HERE/idle_cpu.sh" "$BIN" 10 ${2:+"$2"} | tee "$IDLE"
echo
bash "$HERE/reread.sh" "$BIN" | tee -a "$IDLE"

python3 - "$JSON" "$LATENCY" "$IDLE" "${BUILD_TYPE:-none}" "$BURST" "$WAKE" <<'PY'
import json, re, sys

runs = {}
paired = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name", "median") == "median":
        name = b.get("run_name", b["name"]).replace("_median", "")
        runs[name] = b["cpu_time"]
        if "ratio" in b:
            paired[name] = b["ratio"]

# Each variant against the bare send of its own bytes: the 2.0 frames
# against the 2.0 byte counts, everything else against the 1.1 ones.
def ratio(name, n):
    floor = "BM_RawSend2" if name.startswith("BM_Publisher2") or name == "BM_RawSend2" else "BM_RawSend"
    return runs[f"{name}/{n}"] / runs[f"{floor}/{n}"]

latency = open(sys.argv[2]).read()
idle = open(sys.argv[3]).read()
burst = open(sys.argv[5]).read()
wake = open(sys.argv[6]).read()
def find(pattern, text):
    m = re.search(pattern, text)
    return m.group(1) if m else "?"

print()
print(f"Summary (build type: {sys.argv[4]}; CPU time per frame, median of 5)")
print()
def table(columns):
    print("  cursors | " + " | ".join(f"{title:>20}" for title, _ in columns))
    print("  --------+-" + "-+-".join("-" * 20 for _ in columns))
    for n in (1, 10, 24):
        cells = [f"{runs[f'{name}/{n}']:8.0f} ns {ratio(name, n):6.2f}x" for _, name in columns]
        print(f"  {n:7d} | " + " | ".join(f"{cell:>20}" for cell in cells))

table([("bare send (floor)", "BM_RawSend"),
       ("publisher", "BM_PublisherCommitFrame"),
       ("liblo, same messages", "BM_LibloBundle")])
print()
print("  The floor sends the publisher's datagrams ready-made (24 cursors: two")
print("  datagrams, 1484 + 252 bytes). liblo builds the same messages but sends")
print("  24 cursors as one oversized datagram, so its 24-cursor ratio is not like")
print("  for like.")
print()
table([("2.0 bare send", "BM_RawSend2"),
       ("publisher, TUIO 2.0", "BM_Publisher2CommitFrame"),
       ("1.1 with 4 copies", "BM_PublisherFourCopies")])
print()
print("  The 2.0 floor sends the 2.0 frames' datagrams ready-made (1: 200 bytes,")
print("  10: 1036, 24: 1496 + 932); the copies' ratio is to the 1.1 floor, so it")
print("  counts five sends against one.")
encode = [f"{n}: {runs[f'BM_PublisherEncodeOnly/{n}']:.0f} / {runs[f'BM_Publisher2EncodeOnly/{n}']:.0f} ns"
          for n in (1, 10, 24)]
print("  building a frame without sending it, 1.1 / 2.0 (touch bookkeeping included): " + ", ".join(encode))
print()
print("  Encode + send against the bare send of the same datagrams, the two timed in")
print("  turns within one run (the ratios above divide two separate runs, and a")
print("  loopback send's speed drifts between runs by more than a frame's encoding):")
print("  cursors | TUIO 1.1 | TUIO 2.0")
for n in (1, 10, 24):
    print(f"  {n:7d} | {paired[f'BM_PairedCommitFrame/{n}']:7.3f}x | {paired[f'BM_Paired2CommitFrame/{n}']:7.3f}x")
print()
print(f"  callback-to-arrival latency: p50 {find(r'p50 ([0-9.]+) us', latency)} us,"
      f" p99 {find(r'p99 ([0-9.]+) us', latency)} us, max {find(r'max ([0-9.]+) us', latency)} us")
steady_drops = find(r'steady drops ([0-9]+)', burst)
longest = find(r'without a drop: ([0-9]+ frames of 40 \([0-9]+ events\))', burst)
print(f"  40-touch frames every 5 ms for 10 s: steady drops {steady_drops};"
      f" longest burst without a drop {longest}")
print(f"  idle CPU share of VexitraService: {find(r': ([0-9.]+%) of one core', idle)} of one core,"
      f" {find(r'([0-9]+) wake-ups', idle)} wake-ups in 10 s"
      " (the main loop sleeps on the ring until a touch arrives)")
baseline = find(r'baseline build: ([0-9.]+%) of one core', idle)
if baseline != "?":
    print(f"  idle CPU share of the baseline build: {baseline} of one core,"
          f" {find(r'baseline build: .*?([0-9]+) wake-ups', idle)} wake-ups in 10 s")
for line in latency.splitlines():
    if line.startswith("with ") or line.startswith("TUIO "):
        print(f"  latency {line}")
for line in idle.splitlines():
    if line.startswith("re-reading"):
        print(f"  {line}")
# The wake-up table's rows: state, wake-ups a second, frames a second.
for line in wake.splitlines():
    m = re.match(r"  (without touch input|touch input, .*?)\s+([0-9.]+)\s+([0-9.]+|-)$", line)
    if m:
        frames = "" if m.group(3) == "-" else f", {m.group(3)} frames to Windows a second"
        print(f"  main loop, {m.group(1)}: {m.group(2)} wake-ups a second{frames}")
PY
