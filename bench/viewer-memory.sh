#!/usr/bin/env bash
# viewer-memory.sh [BUILD_DIR] — resident memory of the idle viewer (4 s
# after start, Home shown) on the sample guide and on a 256 MB database
# (13,107 entries of 20 KB, written once with quillora-make and kept in
# $TMPDIR), headless and, when xvfb-run is there, in an SDL window under
# Xvfb: VmRSS split into anonymous memory (heap), mapped libraries and
# fonts, and the database's own mapped pages.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
viewer="$build/bin/quillora"
make="$build/bin/quillora-make"
big="${TMPDIR:-/tmp}/HL_SearchVsRipgrep.PDB"
for exe in "$viewer" "$make"; do
    [ -x "$exe" ] || { echo "missing $exe: build first" >&2; exit 1; }
done
[ -f "$big" ] || "$make" synthetic "$big" --entries 13107 --entry-bytes 20480 --seed 7
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/big" "$scratch/none" "$scratch/media" "$scratch/run"
ln -s "$big" "$scratch/big/HL_Big.PDB"

# KB of VmRSS, RssAnon, libraries and fonts (file-backed, not the database),
# and the database's mapping.
measure() { # display programFiles documents database
    local pid
    env XDG_CONFIG_HOME="$scratch/config-$1-$4" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run" \
        QUILLORA_MEDIA_DIRS="$scratch/media" QUILLORA_DISPLAY="$1" QUILLORA_PROGRAM_FILES="$2" \
        QUILLORA_DOCUMENTS="$3" "$viewer" >/dev/null 2>&1 &
    pid=$!
    sleep 4
    local rss anon
    rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
    anon=$(awk '/^RssAnon/ { print $2 }' "/proc/$pid/status")
    awk -v db="$4" -v rss="$rss" -v anon="$anon" '
        /^[0-9a-f]+-[0-9a-f]+ / { name = $6 }
        /^Rss:/ { if (name ~ db) d += $2; else if (name ~ /^\//) f += $2 }
        END { printf "%8d %8d %8d %8d\n", rss, anon, f, d }' "/proc/$pid/smaps"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

printf '%-10s %-14s %8s %8s %8s %8s   (KB)\n' display database VmRSS anon files db-pages
for display in headless sdl; do
    run=()
    if [ "$display" = sdl ]; then
        command -v xvfb-run >/dev/null 2>&1 || continue
        run=(xvfb-run -a)
    fi
    for db in sample big; do
        if [ "$db" = sample ]; then
            line=$("${run[@]}" bash -c "$(declare -f measure); scratch='$scratch' viewer='$viewer' measure $display '$build/share' '' HL_Harbourton")
        else
            line=$("${run[@]}" bash -c "$(declare -f measure); scratch='$scratch' viewer='$viewer' measure $display '$scratch/none' '$scratch/big' HL_SearchVsRipgrep")
        fi
        printf '%-10s %-14s %s\n' "$display" "$db" "$line"
    done
done
