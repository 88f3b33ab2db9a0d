#!/usr/bin/env bash
# run.sh — installs what is missing, builds, and opens the sample guide.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh"
dir="$(bash "$root/scripts/build.sh" | tail -n 1)"
guide="$dir/share/quillora/Kestrelon/HL_Harbourton.PDB"
if [ -x "$dir/bin/quillora" ]; then
    exec "$dir/bin/quillora"
fi
"$dir/bin/quillora-tool" catalogue
"$dir/bin/quillora-tool" info "$guide"
