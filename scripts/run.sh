#!/usr/bin/env bash
# run.sh — installs what is missing, builds, and opens the viewer, which finds
# the sample guide in build/share/quillora/Kestrelon/. Without a desktop the
# viewer says so and the script ends with its status.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh"
dir="$(bash "$root/scripts/build.sh" | tail -n 1)"
exec "$dir/bin/quillora" "$@"
