#!/usr/bin/env bash
# search-bench.sh [BUILD_DIR] — runs the record matcher's benchmarks
# (bench/SearchBench.cpp) beside memchr over the same bytes of the 256 MB
# database, RUNS repetitions (default 7) in random interleaving, and prints
# for each pattern and case mode the median rate with its spread
# (lowest–highest) and the ratio of the medians to memchr's. FILTER (a
# regular expression over the benchmark names) picks others, such as
# BM_RecordMatchInCache (the first 2 MB, which stay in the cache: what the
# scan itself costs); memchr always runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
bench="$build/bin/quillora_search_bench"
[ -x "$bench" ] || { echo "missing $bench: build the benchmarks first" >&2; exit 1; }
filter="${FILTER:-BM_RecordMatch/}"

"$bench" --benchmark_filter="BM_Memchr|$filter" --benchmark_repetitions="${RUNS:-7}" \
    --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 --benchmark_color=false 2>/dev/null |
    awk '
    function rate(s,   n, u) {
        sub(/^bytes_per_second=/, "", s); sub(/\/s$/, "", s)
        u = substr(s, length(s)); n = s + 0
        return u == "T" ? n * 1000 : u == "G" ? n : u == "M" ? n / 1000 : u == "k" ? n / 1e6 : n / 1e9
    }
    /^BM_/ && $1 !~ /_(mean|median|stddev|cv)$/ {
        name = $1; label = ""; r = 0
        for (i = 2; i <= NF; i++) {
            if ($i ~ /^bytes_per_second=/) r = rate($i)
            else if ($i ~ /^hits=/) { label = substr($0, index($0, " " $i " ") + length($i) + 2); break }
        }
        if (!(name in count)) order[++names] = name
        v[name, ++count[name]] = r; labels[name] = label
    }
    function median(name,   n, i, j, t, a) {
        n = count[name]
        for (i = 1; i <= n; i++) a[i] = v[name, i]
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        lo = a[1]; hi = a[n]
        return a[int((n + 1) / 2)]
    }
    END {
        base = median("BM_Memchr")
        printf "%-44s %-38s %8s %17s %7s\n", "benchmark", "pattern, mode, probes", "GB/s", "spread", "memchr"
        for (k = 1; k <= names; k++) {
            m = median(order[k])
            printf "%-44s %-38s %8.2f %7.2f-%-8.2f %6.2fx\n", order[k], labels[order[k]], m, lo, hi, m / base | "sort -V"
        }
    }'
