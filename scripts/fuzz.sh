#!/usr/bin/env bash
# fuzz.sh [SECONDS [PROCESSES]] — builds the libFuzzer targets with clang
# and the sanitizers, and runs each for SECONDS (default 60) from its
# committed seeds (fuzz/corpus/TARGET, which every target must have), with
# PROCESSES fuzzing processes (default 1; more runs libFuzzer's -fork mode).
# Prints the executions of each target. A crash, leak or time-out fails the
# script, and so does a target without seeds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
processes="${2:-1}"
bash "$root/scripts/deps.sh"
mapfile -t targets < <(sed -n 's/^add_executable(\(quillora_[a-z_]*_fuzz\).*/\1/p' "$root/fuzz/CMakeLists.txt")
for t in "${targets[@]}"; do
    if ! compgen -G "$root/fuzz/corpus/$t/*" >/dev/null; then
        echo "$t has no seeds in fuzz/corpus/$t" >&2
        exit 1
    fi
done
dir="$(bash "$root/scripts/build.sh" --fuzz "${targets[@]}" | tail -n 1)"

# Flags a target needs beyond the defaults.
extra_flags() {
    case "$1" in
    quillora_regfile_fuzz) echo "-max_len=1048576" ;; # settings files are read up to the registry's cap
    esac
}

for t in "${targets[@]}"; do
    work="$dir/fuzz-work/$t"
    mkdir -p "$work/corpus"
    rm -f "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*
    flags=(-max_total_time="$seconds" -print_final_stats=1)
    [ "$processes" -gt 1 ] && flags+=(-fork="$processes")
    # shellcheck disable=SC2207
    flags+=($(extra_flags "$t"))
    echo "fuzzing $t for ${seconds}s with $processes process(es)"
    status=0
    (cd "$work" && "$dir/bin/$t" "${flags[@]}" "$work/corpus" "$root/fuzz/corpus/$t" >"$work/log" 2>&1) || status=$?
    # Executions: the final statistics of a single process, the last
    # progress line of the fork mode's supervisor.
    execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)"
    [ -z "$execs" ] && execs="$(sed -n 's/^#\([0-9]*\):* .*/\1/p' "$work/log" | tail -n 1)"
    echo "$t: ${execs:-?} executions"
    if [ "$status" -ne 0 ] || ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* >/dev/null 2>&1; then
        tail -n 40 "$work/log" >&2
        echo "$t found a failing input in $work (exit $status)" >&2
        exit 1
    fi
done
