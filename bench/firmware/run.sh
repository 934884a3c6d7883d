#!/usr/bin/env bash
# Flashwell's own cost per acknowledgement: flashwell_ack_bench of the
# Windows build under Wine on an Xvfb display of its own (the 64-bit build
# where this machine cannot execute 32-bit code), a full 262143-byte
# transfer with an in-process library that acknowledges every piece at once.
# Prints wall time and the process's CPU time per acknowledgement; the goal
# is at most 200 us of the program's own time per piece. Builds nothing.
#   bench/firmware/run.sh <build dir> [runs]
set -eu
BUILD=$(cd "${1:?usage: run.sh <build dir> [runs]}" && pwd)
RUNS=${2:-3}

. "$(dirname "$0")/../lib_wine.sh"
wine_bench_setup "$BUILD" flashwell_ack_bench.exe 161

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for run in $(seq 1 "$RUNS"); do
    # The trace lines go to a file, as a console's output would be kept.
    (cd "$WORK" && wine "$WIN_BIN/flashwell_ack_bench.exe" > "$WORK/trace.txt" 2> "$WORK/result.txt") ||
        { cat "$WORK/result.txt"; exit 1; }
    tr -d '\r' < "$WORK/result.txt" | sed "s/^/run $run: /"
done
echo "goal: at most 200 us of the program's own (CPU) time per acknowledgement"
