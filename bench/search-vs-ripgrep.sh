#!/usr/bin/env bash
# search-vs-ripgrep.sh [BUILD_DIR] — times `quillora-tool search` against
# `rg -c -F` and `rg -c -F -i` on the same 256 MB database (13,107 entries of
# 20 KB), the two run in turn, RUNS times each (default 7), and prints the
# medians in milliseconds with their spreads (lowest–highest) and the ratio of
# the medians: with the file in memory (read through once before each run, as
# other programs on the machine may have pushed some of it out), and (the
# "cold" rows) dropped from the page cache before each run; the "tiny" row
# searches a database of 10 small entries, where the fixed start of each
# program is the whole time. The databases are written once with
# quillora-make and kept in $TMPDIR. Needs ripgrep (apt-get install ripgrep).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bin/quillora-tool"
make="$build/bin/quillora-make"
db="${TMPDIR:-/tmp}/HL_SearchVsRipgrep.PDB"
tiny="${TMPDIR:-/tmp}/HL_SearchVsRipgrepTiny.PDB" # 10 entries: the fixed start of each
runs="${RUNS:-7}"

command -v rg >/dev/null 2>&1 || { echo "ripgrep is missing: apt-get install ripgrep" >&2; exit 1; }
for exe in "$tool" "$make"; do
    [ -x "$exe" ] || { echo "missing $exe: build the tool first" >&2; exit 1; }
done
[ -f "$db" ] || "$make" synthetic "$db" --entries 13107 --entry-bytes 20480 --seed 7
[ -f "$tiny" ] || "$make" synthetic "$tiny" --entries 10 --entry-bytes 1000 --seed 7

# The tool's settings must not come from the user's own files.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"

# Drops the file's pages from the page cache (GNU dd; no privileges needed).
evict() { dd if="$db" iflag=nocache count=0 status=none; }
warm() { cat "$db" "$tiny" >/dev/null; }
# Milliseconds of one run of the command, after preparing the file with $1.
once() {
    local prepare="$1" start end
    shift
    "$prepare"
    start=$EPOCHREALTIME
    "$@" >/dev/null || true # rg ends with 1 when it finds nothing
    end=$EPOCHREALTIME
    echo "($end - $start) * 1000" | bc -l
}
# "median lowest highest" of the numbers on standard input.
summary() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }'; }

# The patterns of the search benchmark: rare letters, common ones, found
# in every entry, phrases of common letters only, letters repeated.
patterns=(zanzibar seaside lantern "to the sea" "e e e" "lantern lantern" "the the" e eeee ssssssss "    ")
printf '%-16s %-6s %-6s %24s %24s %6s\n' pattern mode file "quillora ms" "rg ms" ratio
row() {
    local pattern="$1" mode="$2" prepare="$3" file="${4:-$db}" q r i
    local flags=() rgflags=(-c -F)
    if [ "$mode" = exact ]; then flags=(--match-case); else rgflags+=(-i); fi
    q="$scratch/q" r="$scratch/r"
    : >"$q"
    : >"$r"
    for i in $(seq "$runs"); do
        once "$prepare" "$tool" search --json "${flags[@]}" --max 65535 "$file" "$pattern" >>"$q"
        once "$prepare" rg "${rgflags[@]}" "$pattern" "$file" >>"$r"
    done
    read -r qm qlo qhi < <(summary <"$q")
    read -r rm rlo rhi < <(summary <"$r")
    printf '%-16s %-6s %-6s %8.1f (%5.1f-%6.1f) %8.1f (%5.1f-%6.1f) %6.2f\n' "\"$pattern\"" "$mode" \
        "$([ "$file" = "$tiny" ] && echo tiny || { [ "$prepare" = warm ] && echo warm || echo cold; })" "$qm" "$qlo" "$qhi" "$rm" "$rlo" "$rhi" \
        "$(echo "$qm / $rm" | bc -l)"
}
row zanzibar exact warm "$tiny"
for pattern in "${patterns[@]}"; do
    for mode in exact ignore; do
        row "$pattern" "$mode" warm
    done
done
for pattern in zanzibar "to the sea"; do
    for mode in exact ignore; do
        row "$pattern" "$mode" evict
    done
done
