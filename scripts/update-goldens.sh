#!/usr/bin/env bash
# update-goldens.sh — writes the golden screenshots of tests/golden/ again
# from the current build, on purpose: after a change that is meant to alter
# what the screens look like. Look at every picture before committing it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$(bash "$root/scripts/build.sh" quillora_golden_tests | tail -n 1)"
QUILLORA_UPDATE_GOLDEN=1 QUILLORA_TEST_SOURCE="$root" "$dir/bin/quillora_golden_tests"
git -C "$root" status --short -- tests/golden
