#!/usr/bin/env bash
# build.sh [--sanitize|--tsan] — configures (once) and builds incrementally.
# Prints the build folder on its last line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build"
extra=()
case "${1:-}" in
    --sanitize) dir="$root/build-asan"; extra=(-DQUILLORA_SANITIZE=ON -DQUILLORA_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug) ;;
    --tsan) dir="$root/build-tsan"; extra=(-DQUILLORA_TSAN=ON -DQUILLORA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    "") ;;
    *) echo "usage: build.sh [--sanitize|--tsan]" >&2; exit 2 ;;
esac
jobs="$(nproc 2>/dev/null || echo 2)"
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DQUILLORA_WERROR=ON "${extra[@]}" >/dev/null
fi
cmake --build "$dir" -j "$jobs" >&2
echo "$dir"
