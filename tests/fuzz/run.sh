#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build (cmake -DVEXITRA_FUZZ=ON, target
# fuzz_targets) for a fixed time each, starting from its seed corpus in
# tests/fuzz/corpus/<name>/. Fails on the first target that finds anything
# (crash, sanitizer report, leak, timeout, out-of-memory) and leaves the
# input that did it in <build dir>/fuzz-run/<name>/.
#
#   tests/fuzz/run.sh <fuzz build dir> <seconds per target> [total seconds] [name...]
#
# With a total, each target gets at most its share of what is left of the
# total (never under 1 s), so that a growing set keeps within a fixed budget.
# Optional per target: tests/fuzz/<name>.dict (a libFuzzer dictionary) and
# tests/fuzz/<name>.options (extra libFuzzer flags on one line, e.g.
# -max_len=300000). VEXITRA_FUZZ_ARGS adds flags to every run.
set -uo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 <fuzz build dir> <seconds per target> [total seconds] [name...]" >&2
    exit 2
fi
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BUILD=$(cd "$1" && pwd)
SECONDS_EACH=$2
TOTAL=${3:-0}
shift 2
[ $# -gt 0 ] && shift

names=()
if [ $# -gt 0 ]; then
    names=("$@")
else
    for src in "$HERE"/*_fuzz.cpp; do
        [ -e "$src" ] || continue
        names+=("$(basename "$src" _fuzz.cpp)")
    done
fi
if [ ${#names[@]} -eq 0 ]; then
    echo "fuzz: no targets"
    exit 0
fi

RUN_DIR="$BUILD/fuzz-run"
failed=()
started=$(date +%s)
left=${#names[@]}
for name in "${names[@]}"; do
    run_seconds=$SECONDS_EACH
    if [ "$TOTAL" -gt 0 ]; then
        # What is left of the budget, shared by the targets still to run; a
        # second of it goes to each target's start and final report.
        share=$(( (TOTAL - ($(date +%s) - started)) / left - 1 ))
        [ "$share" -lt 1 ] && share=1
        [ "$share" -lt "$run_seconds" ] && run_seconds=$share
    fi
    left=$((left - 1))
    bin="$BUILD/bin/${name}_fuzz"
    if [ ! -x "$bin" ]; then
        echo "fuzz: $name: $bin is missing (build the fuzz_targets target)" >&2
        failed+=("$name")
        continue
    fi
    work="$RUN_DIR/$name"
    rm -rf "$work"
    mkdir -p "$work/corpus"
    # New inputs go to the scratch corpus; the committed seeds are only read.
    seeds=()
    [ -d "$HERE/corpus/$name" ] && seeds+=("$HERE/corpus/$name")
    extra=()
    [ -f "$HERE/$name.dict" ] && extra+=("-dict=$HERE/$name.dict")
    if [ -f "$HERE/$name.options" ]; then
        read -r -a opts < "$HERE/$name.options"
        extra+=("${opts[@]}")
    fi
    read -r -a user_args <<< "${VEXITRA_FUZZ_ARGS:-}"
    # A small quarantine: freed memory is reused sooner, so the allocation-
    # heavy targets do not touch fresh pages on every run (a use after free
    # within a run is still caught).
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=16} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$bin" -max_total_time="$run_seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/" \
        "${extra[@]}" "${user_args[@]}" "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1
    rc=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n1)
    cov=$(grep -o 'cov: [0-9]*' "$work/log" | tail -n1)
    if [ $rc -ne 0 ]; then
        echo "fuzz: $name FAILED (exit $rc); log and input in $work" >&2
        grep -E 'ERROR|runtime error|fuzz check failed|SUMMARY|Test unit written' "$work/log" | head -n 20 >&2
        failed+=("$name")
    else
        echo "fuzz: $name ok: ${execs:-?} runs in ${run_seconds}s, ${cov:-cov: ?}"
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: failed: ${failed[*]}" >&2
    exit 1
fi
