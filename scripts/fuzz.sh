#!/usr/bin/env bash
# fuzz.sh [SECONDS] — builds the libFuzzer targets with clang and the
# sanitizers, and runs each for SECONDS (default 60) from its corpus folder
# (fuzz/corpus/TARGET when present). A crash fails the script.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
bash "$root/scripts/deps.sh"
mapfile -t targets < <(sed -n 's/^add_executable(\(quillora_[a-z_]*_fuzz\).*/\1/p' "$root/fuzz/CMakeLists.txt")
dir="$(bash "$root/scripts/build.sh" --fuzz "${targets[@]}" | tail -n 1)"
for t in "${targets[@]}"; do
    work="$dir/fuzz-work/$t"
    mkdir -p "$work"
    corpus=()
    [ -d "$root/fuzz/corpus/$t" ] && corpus=("$root/fuzz/corpus/$t")
    echo "fuzzing $t for ${seconds}s"
    (cd "$work" && "$dir/bin/$t" -max_total_time="$seconds" -print_final_stats=0 "$work" "${corpus[@]}" 2>&1 | tail -n 3)
    if ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* >/dev/null 2>&1; then
        echo "$t found a failing input in $work" >&2
        exit 1
    fi
done
