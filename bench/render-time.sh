#!/usr/bin/env bash
# render-time.sh [BUILD_DIR] — times `quillora-tool render` of a 20 KB entry
# at 480 pixels and 192 dpi (the whole height, about 480 x 17,500), and of
# a window of a 1 MB entry (--scroll), RUNS times each (default 9), and
# prints the median with the fastest and slowest run in milliseconds. Beside
# them, in the same run: `quillora-tool info` of the same file (starting the
# tool and opening the database, the floor of any command).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bin/quillora-tool"
make="$build/bin/quillora-make"
runs="${RUNS:-9}"
for exe in "$tool" "$make"; do
    [ -x "$exe" ] || { echo "missing $exe: build the tool first" >&2; exit 1; }
done
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
"$make" synthetic "$scratch/HL_R20.PDB" --entries 1 --entry-bytes 20480 --seed 3 >/dev/null
"$make" synthetic "$scratch/HL_R1M.PDB" --entries 1 --entry-bytes 1048576 --seed 3 >/dev/null
entry=126 # the first entry: after 6 + 24 + 96 categories

# Median, fastest and slowest of the runs, in milliseconds.
timeit() {
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        echo $(((end - start) / 1000))
    done | sort -n | awk '{ v[NR] = $1 } END { printf "%8.1f %8.1f %8.1f\n", v[int((NR + 1) / 2)] / 1000, v[1] / 1000, v[NR] / 1000 }'
}

printf '%-34s %8s %8s %8s\n' what median fastest slowest
printf '%-34s %s\n' "render 20 KB, whole height" "$(timeit "$tool" render "$scratch/HL_R20.PDB" $entry --out "$scratch/a.png" --width 478 --dpi 192)"
printf '%-34s %s\n' "render 1 MB, window at 500000" "$(timeit "$tool" render "$scratch/HL_R1M.PDB" $entry --out "$scratch/b.png" --width 478 --dpi 192 --scroll 500000)"
printf '%-34s %s\n' "info (the floor)" "$(timeit "$tool" info "$scratch/HL_R20.PDB")"
