#!/usr/bin/env bash
# search-vs-ripgrep.sh [BUILD_DIR] — times `quillora-tool search` against
# `rg -c -F` and `rg -c -F -i` on the same 256 MB database (13,107 entries of
# 20 KB), five runs each, and prints the medians in seconds: with the file in
# memory, and (the "cold" rows) dropped from the page cache before each run.
# The database is written once with quillora-make and kept in $TMPDIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bin/quillora-tool"
make="$build/bin/quillora-make"
db="${TMPDIR:-/tmp}/HL_SearchVsRipgrep.PDB"
runs=5

if ! command -v rg >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ]; then apt-get install -y ripgrep; else sudo apt-get install -y ripgrep; fi
fi
for exe in "$tool" "$make"; do
    [ -x "$exe" ] || { echo "missing $exe: build the tool first" >&2; exit 1; }
done
[ -f "$db" ] || "$make" synthetic "$db" --entries 13107 --entry-bytes 20480 --seed 7

# The tool's settings must not come from the user's own files.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
cold=0
# Drops the file's pages from the page cache (GNU dd; no privileges needed).
evict() { dd if="$db" iflag=nocache count=0 status=none; }
timeit() {
    for _ in $(seq "$runs"); do
        local start end
        if [ "$cold" = 1 ]; then evict; fi
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        echo "$end - $start" | bc -l
    done | median
}

printf '%-14s %-12s %10s %10s %8s\n' pattern mode quillora rg ratio
for pattern in zanzibar seaside lantern "zanzibar cold"; do
    [ "$pattern" = "zanzibar cold" ] && cold=1
    for mode in exact ignore-case; do
        if [ "$mode" = exact ]; then
            q=$(timeit "$tool" search --json --match-case --max 65535 "$db" "${pattern% cold}")
            r=$(timeit rg -c -F "${pattern% cold}" "$db")
        else
            q=$(timeit "$tool" search --json --max 65535 "$db" "${pattern% cold}")
            r=$(timeit rg -c -F -i "${pattern% cold}" "$db")
        fi
        printf '%-14s %-12s %10.3f %10.3f %8.2f\n' "$pattern" "$mode" "$q" "$r" "$(echo "$q / $r" | bc -l)"
    done
done
