#!/usr/bin/env bash
# tool-start.sh [BUILD_DIR] — exec to exit of `quillora-tool info` and
# `quillora-tool search` on a tiny database (3 entries), beside `rg --version`
# in the same run: RUNS rounds (default 21), the three commands taking turns
# within each round so that the machine's load falls on all alike; prints the
# median, fastest and slowest in milliseconds and each median over rg's.
# Also the shared libraries each program loads.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bin/quillora-tool"
make="$build/bin/quillora-make"
runs="${RUNS:-21}"
if ! command -v rg >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ]; then apt-get install -y ripgrep; else sudo apt-get install -y ripgrep; fi
fi
for exe in "$tool" "$make"; do
    [ -x "$exe" ] || { echo "missing $exe: build the tool first" >&2; exit 1; }
done
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
db="$scratch/HL_Tiny.PDB"
"$make" synthetic "$db" --entries 3 --entry-bytes 200 >/dev/null

names=("rg --version" "quillora-tool info" "quillora-tool search")
commands=("rg --version" "$tool info $db" "$tool search $db harbour")
for i in "${!commands[@]}"; do : >"$scratch/t$i"; done
for _ in $(seq "$runs"); do
    for i in "${!commands[@]}"; do
        start=$(date +%s%N)
        ${commands[$i]} >/dev/null
        end=$(date +%s%N)
        echo $(((end - start) / 1000)) >>"$scratch/t$i"
    done
done
stats() { sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%8.2f %8.2f %8.2f", v[int((NR + 1) / 2)] / 1000, v[1] / 1000, v[NR] / 1000 }'; }
rg=$(sort -n "$scratch/t0" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
printf '%-22s %8s %8s %8s %7s %5s\n' command median fastest slowest "x rg" libs
for i in "${!commands[@]}"; do
    median=$(sort -n "$scratch/t$i" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    exe=$(command -v "${commands[$i]%% *}")
    printf '%-22s %s %7.2f %5d\n' "${names[$i]}" "$(stats "$scratch/t$i")" "$(echo "$median / $rg" | bc -l)" \
        "$(ldd "$exe" | wc -l)"
done
