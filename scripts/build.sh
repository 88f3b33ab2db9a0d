#!/usr/bin/env bash
# build.sh [--sanitize|--tsan|--fuzz] [TARGET...] — configures (once) and
# builds incrementally; all targets unless some are named. Prints the build
# folder on its last line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build"
extra=()
case "${1:-}" in
    --sanitize) dir="$root/build-asan"; extra=(-DQUILLORA_SANITIZE=ON -DQUILLORA_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug); shift ;;
    --tsan) dir="$root/build-tsan"; extra=(-DQUILLORA_TSAN=ON -DQUILLORA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo); shift ;;
    --fuzz) dir="$root/build-fuzz"; extra=(-DQUILLORA_FUZZ=ON -DQUILLORA_SANITIZE=ON -DQUILLORA_BENCH=OFF
              -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++); shift ;;
    -*) echo "usage: build.sh [--sanitize|--tsan|--fuzz] [TARGET...]" >&2; exit 2 ;;
esac
jobs="$(nproc 2>/dev/null || echo 2)"
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DQUILLORA_WERROR=ON "${extra[@]}" >/dev/null
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$jobs" "${targets[@]}" >&2
echo "$dir"
