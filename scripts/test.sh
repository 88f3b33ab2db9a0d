#!/usr/bin/env bash
# test.sh [--sanitize|--tsan] — installs what is missing, builds, runs every
# test. Under --tsan only the tests of threads, the search worker, the
# search screens and the file watch run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh"
jobs="$(nproc 2>/dev/null || echo 2)"
if [ "${1:-}" = "--tsan" ]; then
    dir="$(bash "$root/scripts/build.sh" --tsan quillora_kernel_tests quillora_search_tests quillora_screens_tests \
        quillora_store_tests | tail -n 1)"
    cd "$dir"
    exec ctest --output-on-failure -j "$jobs" --timeout 600 \
        -R 'SearchEngine|ThreadTest|Thread\.|SearchScreensTest|FileWatch|PdbFileChanged'
fi
dir="$(bash "$root/scripts/build.sh" "$@" | tail -n 1)"
cd "$dir"
ctest --output-on-failure -j "$jobs" --timeout 600
