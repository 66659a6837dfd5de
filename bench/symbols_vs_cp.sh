#!/usr/bin/env bash
# The car symbol utility's file work against cp: loading the biggest group,
# each write-back and the index rebuild on a SYMBOLS.AUT of 60,000 records
# (80 manufacturers, one with 20,000 models), next to copying the same file
# with cp, and the growth from 60,000 to 120,000 records.
#
#   bash bench/symbols_vs_cp.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/release. The files go to $BENCH_DIR (default
# BUILD_DIR/bench-symbols), which should lie on the disk to be measured, not
# on a RAM disk. REPS (default 7) repetitions; the median is reported.
# Targets: each at most 2 times cp, and 120,000 records about twice the
# time of 60,000 (growth near 2, far from 4).
# A group of 60,000 (120,000) models stored out of order loads in at most
# about twice the time of the same group in order (LoadModelsInOrder).
#
# The write-backs and the index replace their file durably: the new file is
# flushed to the disk before the rename and the directory after it. Plain
# cp leaves its copy in the page cache, so the ratio is also given against
# cp followed by a flush of the copy, the same work for the disk. cp is
# timed as a process started and waited for, as a shell would run it.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
bench=$build/bench/symbols_bench
[ -x "$bench" ] || { echo "no $bench: build the package first" >&2; exit 1; }
reps=${REPS:-7}
dir=${BENCH_DIR:-$build/bench-symbols}
mkdir -p "$dir"
trap 'rm -rf "$dir"/60000 "$dir"/120000' EXIT

BENCH_DIR=$dir "$bench" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null |
awk -F, '
    $1 ~ /_median"?$/ {
        name = $1; gsub(/"/, "", name); sub(/\/real_time_median$/, "", name)
        split(name, part, "/"); what = part[1]; sub(/^BM_/, "", what); size = part[2]
        ms[what, size] = $3                      # real time, in ms (the unit of the benchmarks)
        cpu[what, size] = $4                     # processor time of this process
        if (!(what in seen)) { seen[what] = 1; order[++n] = what }
    }
    END {
        printf "%-38s %9s %9s %7s %7s %9s %8s\n", "median, ms", "60,000", "120,000", "growth", "/ cp", "/ cp+sync", "cpu 60k"
        for (i = 1; i <= n; i++) {
            w = order[i]
            a = ms[w, 60000]; b = ms[w, 120000]
            printf "%-38s %9.2f %9.2f %7.2f %7.2f %9.2f %8.2f\n", w, a, b, b / a, a / ms["Cp", 60000], a / ms["CpSync", 60000], cpu[w, 60000]
        }
        print ""
        m = ms["MergeNewModels", 60000]
        printf "every selection adds: station lock %.3f ms, index check %.3f ms (%.1f%% of MergeNewModels at 60,000)\n", \
            ms["StationLock", 60000], ms["IndexCheck", 60000], 100 * (ms["StationLock", 60000] + ms["IndexCheck", 60000]) / m
        for (i = 1; i <= n; i++) if (order[i] ~ /^LoadModelsWorstOrder/) printf "%-38s / in order: %.2f at 60,000, %.2f at 120,000\n", order[i], ms[order[i], 60000] / ms["LoadModelsInOrder", 60000], ms[order[i], 120000] / ms["LoadModelsInOrder", 120000]
        print "targets: / cp at most 2 (for the durable replace: / cp+sync), growth about 2;"
        print "a group out of order at most 2 times the group in order, growth about 2;"
        print "cpu is the time this process spent itself (cp runs in a child, so its own is not counted)"
    }'
