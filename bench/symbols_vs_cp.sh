#!/usr/bin/env bash
# The car symbol utility's write-backs and index rebuild against the durable
# copy of the same SYMBOLS.AUT (cp to a new file, flushed, renamed over an
# old copy, the directory flushed), at 60,000 and 600,000 records (80
# manufacturers, one with a tenth of the records as models), all in one run.
#
#   bash bench/symbols_vs_cp.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/release. The files go to $BENCH_DIR (default
# BUILD_DIR/bench-symbols), which should lie on the disk to be measured, not
# on a RAM disk. REPS (default 9, at least 7) rounds or repetitions; the
# median is reported.
# Targets: each write-back and the index at most 1.2 times the durable copy
# at both sizes, and ten times the records about ten times the time
# (growth near 10).
# A group of 60,000 (120,000) models stored out of order loads in at most
# about twice the time of the same group in order (LoadModelsInOrder).
#
# Every write-back keeps the file it replaces in the history, as the
# settings say (the defaults, 30 versions): a hard link made just before
# the rename, no copy. XDG_CONFIG_HOME leading to settings with
# "[history]" and "keep = 0" measures the write-backs without it.
# Measured on ext4 (REPS 9): with the history the write-backs stood at
# 0.63 to 1.02 times the durable copy at 60,000 records and 0.98 to 1.17
# at 600,000; without it at 0.64 to 1.05 and 1.11 to 1.19.
#
# The write-backs and the index replace their file durably: the new file is
# flushed to the disk before the rename and the directory after it, which is
# what the durable copy does too. Plain cp, which leaves its copy in the
# page cache, is shown for comparison. cp is timed as a process started and
# waited for, as a shell would run it.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
bench=$build/bench/symbols_bench
[ -x "$bench" ] || { echo "no $bench: build the package first" >&2; exit 1; }
reps=${REPS:-9}
dir=${BENCH_DIR:-$build/bench-symbols}
mkdir -p "$dir"
trap 'rm -rf "$dir"/60000 "$dir"/300000 "$dir"/600000 "$dir"/groups-*' EXIT

# The table: every write-back and the durable copy side by side, each round
# running all of them one right after the other at both sizes; the ratio
# is taken within each round and its median reported.
echo "side by side, $reps rounds: median ms, and the median over the rounds of (job / durable copy in that round)"
BENCH_DIR=$dir "$bench" --side-by-side "$reps" |
awk -F, '
    NR == 1 { next }
    { t[$1, $2, $3] = $4; c[$1, $2, $3] = $5; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 }; if ($3 > rounds) rounds = $3 }
    function median(v, k,    i, j, x) {        # v[1..k]
        for (i = 2; i <= k; i++) { x = v[i]; for (j = i - 1; j >= 1 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
        return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
    }
    END {
        printf "%-27s %9s %9s %9s %7s %7s %7s %9s %9s %8s %8s\n", "median", "ms", "ms", "ms", "600k /", "600k /", "ms per", "/ durable", "/ durable", "cpu ms", "cpu ms"
        printf "%-27s %9s %9s %9s %7s %7s %7s %9s %9s %8s %8s\n", "", "60,000", "300,000", "600,000", "60k", "300k", "100k", "60,000", "600,000", "60,000", "600,000"
        split("60000 300000 600000", size, " ")
        for (i = 1; i <= n; i++) {
            w = order[i]
            for (s = 1; s <= 3; s++) {
                for (r = 1; r <= rounds; r++) { a[r] = t[w, size[s], r]; q[r] = t[w, size[s], r] / t["DurableCopy", size[s], r]; p[r] = c[w, size[s], r] }
                ms[s] = median(a, rounds); ratio[s] = median(q, rounds); cpu[s] = median(p, rounds)
            }
            printf "%-27s %9.2f %9.2f %9.2f %7.2f %7.2f %7.2f %9.2f %9.2f %8.2f %8.2f\n", w, ms[1], ms[2], ms[3], ms[3] / ms[1], ms[3] / ms[2], (ms[3] - ms[1]) / 5.4, ratio[1], ratio[3], cpu[1], cpu[3]
        }
        print "targets: every write-back and the index at most 1.2 times the durable copy at both sizes;"
        print "linear growth: 600k / 300k about 2 and 600k / 60k about 10 at most (a fixed part, the flushes, weighs"
        print "more on the small file); ms per 100k: the cost of each further 100,000 records, from 60,000 to 600,000,"
        print "beside that of the durable copy"
        print "(IndexAfterMerge: the rebuild that follows a merge, from what the merge wrote; RebuildIndex: selection G, which reads the file;"
        print " cpu: processor time of the benchmark and of cp, the rest of the elapsed time is waiting for the disk)"
    }'
echo

# The rest with Google Benchmark: loading, what every selection adds, plain cp.
BENCH_DIR=$dir "$bench" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv --benchmark_filter="${BENCH_FILTER:-Load|StationLock|IndexCheck|BM_Cp}" 2>/dev/null |
awk -F, '
    $1 ~ /_median"?$/ {
        name = $1; gsub(/"/, "", name); sub(/\/(real|manual)_time_median$/, "", name)
        split(name, part, "/"); what = part[1]; sub(/^BM_/, "", what); size = part[2]
        ms[what, size] = $3
        if (!(what in seen)) { seen[what] = 1; order[++n] = what }
    }
    END {
        for (i = 1; i <= n; i++) {
            w = order[i]
            if (w ~ /^LoadModels(InOrder|WorstOrder)/) continue
            printf "%-28s %10.2f ms at 60,000, %10.2f at 600,000\n", w, ms[w, 60000], ms[w, 600000]
        }
        for (i = 1; i <= n; i++) if (order[i] ~ /^LoadModels(InOrder|WorstOrder)/)
            printf "%-38s %8.2f ms at 60,000, %8.2f at 120,000; / in order %.2f, %.2f\n", order[i], ms[order[i], 60000], ms[order[i], 120000], ms[order[i], 60000] / ms["LoadModelsInOrder", 60000], ms[order[i], 120000] / ms["LoadModelsInOrder", 120000]
        print "a group out of order at most 2 times the group in order, growth about 2"
    }'
