#!/usr/bin/env bash
# test.sh [--sanitize|--tsan] — installs what is missing, builds, runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh"
dir="$(bash "$root/scripts/build.sh" "$@" | tail -n 1)"
jobs="$(nproc 2>/dev/null || echo 2)"
cd "$dir"
ctest --output-on-failure -j "$jobs" --timeout 600
