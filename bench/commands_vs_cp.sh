#!/usr/bin/env bash
# The car symbol utility's commands against a plain copy of the same file:
# vehcodes --check, --export and --import on a SYMBOLS.AUT of 60,000 and of
# 600,000 records (80 manufacturers), each run as a shell runs it, next to
# cp of that SYMBOLS.AUT, and of the durable copy that --export and
# --import are measured against, since each makes its file durably before
# it says it is done, as the screens do: cp to a new file, sync it, rename
# it over an old copy, sync the directory.
#
#   bash bench/commands_vs_cp.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/release. The files go to $BENCH_DIR (default
# BUILD_DIR/bench-commands), which should lie on the disk to be measured.
# REPS (default 11) runs of each; the median is reported. Targets: each
# command at most 2.5 times its copy at both sizes (--check cp; --export
# and --import the durable copy), and 600,000 records about ten times the
# time of 60,000. The table says of each ratio whether it keeps its target.
#
# The export flushes its text to the disk and then the directory: 13 to 15
# ms of its 35 at 600,000 records go to the flush of 42 MB alone, nearly
# twice the whole of a cp of the 28 MB file, which leaves its copy in the
# page cache.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
vehcodes=$build/bin/vehcodes
[ -x "$vehcodes" ] || { echo "no $vehcodes: build the package first" >&2; exit 1; }
reps=${REPS:-11}
base=${BENCH_DIR:-$build/bench-commands}
mkdir -p "$base"
trap 'rm -rf "$base"/60000 "$base"/600000' EXIT

now() { echo "${EPOCHREALTIME/[.,]/}"; }   # microseconds

# Each run of every command is timed in turn, round after round, so that
# whatever else the machine does falls on all of them alike. A run's time,
# in microseconds, is added to times[WHAT]; PREPARE runs before it, untimed.
declare -A times
timed() {
    local what=$1 prepare=$2; shift 2
    eval "$prepare"
    local start end
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    times[$what]+="$(( end - start )) "
}
median() {
    printf '%s\n' ${times[$1]} | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

# A CSV of RECORDS records: 80 manufacturers, the models shared among them.
make_csv() {
    awk -v records="$1" 'BEGIN {
        printf "manufacturer,model"
        for (y = 1975; y <= 1994; y++) printf ",%d", y
        printf "\r\n"
        split("1 2 3 4 5 6 7 8 9 F G H J K 11 12 20 9A 5* 13*", sym, " ")
        models = records - 80
        for (m = 0; m < 80; m++) {
            n = int(models / 80) + (m < models % 80 ? 1 : 0)
            for (i = 0; i < n; i++) {
                printf "MAKE %d,MODEL %d", 100 + m, 1000000 + i
                for (y = 1; y <= 20; y++) printf ",%s", sym[(i + y) % 20 + 1]
                printf "\r\n"
            }
        }
    }'
}

declare -A us
for n in 60000 600000; do
    dir=$base/$n
    rm -rf "$dir"
    mkdir -p "$dir"
    cd "$dir"
    make_csv "$n" > list.csv
    "$vehcodes" --import list.csv >/dev/null
    times=()
    for ((r = 0; r < reps; r++)); do
        timed cp 'rm -f COPY.AUT' cp SYMBOLS.AUT COPY.AUT
        timed durable 'rm -f NEW.AUT; cp SYMBOLS.AUT COPY.AUT' \
            sh -c 'cp SYMBOLS.AUT NEW.AUT && sync NEW.AUT && mv NEW.AUT COPY.AUT && sync .'
        timed check : "$vehcodes" --check
        timed export 'rm -f out.csv' "$vehcodes" --export out.csv
        # The lock file goes too: it records the last save, and a file
        # missing where a save left one is taken for one not seen yet.
        timed import 'rm -f SYMBOLS.AUT SYMBOLS.KWX SYMBOLS.LCK' "$vehcodes" --import list.csv
    done
    for what in check export import cp durable; do us[$what,$n]=$(median $what); done
done

# Each command against what it is measured by: cp, or for --export and
# --import the durable copy; a ratio over 2.5 is marked.
printf '%-10s %10s %10s %7s %7s %7s %10s %10s\n' "median, ms" "60,000" "600,000" "growth" \
    "/ cp 60k" "600k" "/ durable" "600k"
for what in check export import cp durable; do
    awk -v w="$what" -v a="${us[$what,60000]}" -v b="${us[$what,600000]}" \
        -v cpa="${us[cp,60000]}" -v cpb="${us[cp,600000]}" -v dua="${us[durable,60000]}" -v dub="${us[durable,600000]}" \
        'function shown(r, judged) { return sprintf("%.2f%s", r, judged && r > 2.5 ? "!" : " ") }
        BEGIN {
            bycp = w == "check"; bydurable = w == "export" || w == "import"
            printf "%-10s %10.2f %10.2f %7.2f %8s %7s %10s %10s\n", w, a / 1000, b / 1000, b / a,
                shown(a / cpa, bycp), shown(b / cpb, bycp), shown(a / dua, bydurable), shown(b / dub, bydurable)
        }'
done
echo
echo "targets: each command at most 2.5 times its copy at 60,000 and at 600,000 records (cp for --check; for"
echo "--export and --import, which make their files durably, the durable copy), growth about 10; a ratio"
echo "marked ! misses its target"
