#!/usr/bin/env bash
# The car symbol utility's commands against a plain copy of the same file:
# vehcodes --check, --export and --import on a SYMBOLS.AUT of 60,000 and of
# 120,000 records (80 manufacturers), each run as a shell runs it, next to
# cp of that SYMBOLS.AUT (and cp followed by sync of the copy, the disk's
# share of the durable replace that --import makes).
#
#   bash bench/commands_vs_cp.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/release. The files go to $BENCH_DIR (default
# BUILD_DIR/bench-commands), which should lie on the disk to be measured.
# REPS (default 7) runs of each; the median is reported. Targets: each
# command within 2 times cp, and 120,000 records about twice the time of
# 60,000.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
vehcodes=$build/bin/vehcodes
[ -x "$vehcodes" ] || { echo "no $vehcodes: build the package first" >&2; exit 1; }
reps=${REPS:-7}
base=${BENCH_DIR:-$build/bench-commands}
mkdir -p "$base"
trap 'rm -rf "$base"/60000 "$base"/120000' EXIT

now() { echo "${EPOCHREALTIME/[.,]/}"; }   # microseconds

# The median of REPS runs of a command, in microseconds; PREPARE runs before
# each, untimed.
median() {
    local prepare=$1; shift
    local times=() start end
    for ((i = 0; i < reps; i++)); do
        eval "$prepare"
        start=$(now)
        "$@" >/dev/null
        end=$(now)
        times+=($(( end - start )))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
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
for n in 60000 120000; do
    dir=$base/$n
    rm -rf "$dir"
    mkdir -p "$dir"
    cd "$dir"
    make_csv "$n" > list.csv
    "$vehcodes" --import list.csv >/dev/null
    us[check,$n]=$(median : "$vehcodes" --check)
    us[export,$n]=$(median : "$vehcodes" --export out.csv)
    us[import,$n]=$(median 'rm -f SYMBOLS.AUT SYMBOLS.KWX' "$vehcodes" --import list.csv)
    us[cp,$n]=$(median 'rm -f COPY.AUT' cp SYMBOLS.AUT COPY.AUT)
    us[cpsync,$n]=$(median 'rm -f COPY.AUT' sh -c 'cp SYMBOLS.AUT COPY.AUT && sync COPY.AUT')
done

printf '%-10s %10s %10s %7s %7s %10s\n' "median, ms" "60,000" "120,000" "growth" "/ cp" "/ cp+sync"
for what in check export import cp cpsync; do
    a=${us[$what,60000]}; b=${us[$what,120000]}
    awk -v w="$what" -v a="$a" -v b="$b" -v cp="${us[cp,60000]}" -v cs="${us[cpsync,60000]}" \
        'BEGIN { printf "%-10s %10.2f %10.2f %7.2f %7.2f %10.2f\n", w, a / 1000, b / 1000, b / a, a / cp, a / cs }'
done
echo
echo "targets: each command at most 2 times cp (for --import, which replaces the file durably: cp+sync),"
echo "growth about 2"
