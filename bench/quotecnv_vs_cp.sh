#!/usr/bin/env bash
# The quote converter against cp: converting a 100 MB QUOTES-2.AUT next to
# copying the same file with cp in the same directory (so on the same disk),
# as a ratio, and the converter's peak memory for a 1 MB and a 100 MB file.
#
#   bash bench/quotecnv_vs_cp.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/release. The files go to $BENCH_DIR (default
# BUILD_DIR/bench-quotecnv), which should lie on the disk to be measured, not
# on a RAM disk. RUNS (default 5) runs of each are made and the median is
# reported. Targets: the conversion takes at most 1.5 times as long as cp,
# and its peak memory is the same for both sizes and under 8 MB.
#
# The converter replaces the quotes file durably: it flushes the new file to
# the disk before the rename. Plain cp leaves its copy in the page cache, so
# the ratio is also given against cp followed by a flush of the copy
# (sync FILE), and against cp over an existing copy followed by the flush,
# which is the same work for the disk as the converter's: a new file written
# and flushed, an old one freed.
#
# The converter needs a terminal, which script(1) gives it. Its time is
# taken inside that terminal, from the converter's start to its end, the
# same way as cp's outside, so that the start of script(1) and its terminal
# (some tens of milliseconds, shown as well) is no part of the ratio.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
quotecnv=$build/bin/quotecnv
[ -x "$quotecnv" ] || { echo "no $quotecnv: build the package first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (apt-get install time)" >&2; exit 1; }
command -v script >/dev/null || { echo "script is needed (apt-get install bsdutils)" >&2; exit 1; }
runs=${RUNS:-5}
dir=${BENCH_DIR:-$build/bench-quotecnv}
mkdir -p "$dir"
cd "$dir"
trap 'rm -f "$dir"/QUOTES-2.AUT "$dir"/QUOTES-2.LCK "$dir"/.QUOTES-2.AUT.* "$dir"/COPY.AUT "$dir"/old-*.AUT "$dir"/time.txt "$dir"/span.txt "$dir"/in-terminal.sh' EXIT

# An old quotes file of about MB megabytes: whole 534-byte records of
# arbitrary bytes (the converter interprets none of them).
make_old() {
    local mb=$1 records
    records=$(( mb * 1024 * 1024 / 534 ))
    head -c $(( records * 534 )) /dev/urandom > "old-$mb.AUT"
}

now() { echo "${EPOCHREALTIME/[.,]/}"; }   # microseconds

# One timed run of a command with its peak memory: prints "microseconds KB".
timed() {
    local start end
    sync
    start=$(now)
    /usr/bin/time -f '%M' -o time.txt "$@" > /dev/null
    end=$(now)
    echo "$(( end - start )) $(tail -n 1 time.txt)"
}

# The same for the converter, which needs a terminal: script(1) gives it
# one and types in what comes on standard input. Time and peak memory are
# taken inside the terminal, as timed takes them outside, so that they are
# the converter's own; the converter's status is the script's.
cat > in-terminal.sh <<'INSIDE'
start=${EPOCHREALTIME/[.,]/}
/usr/bin/time -f %M -o time.txt "$@"
status=$?
end=${EPOCHREALTIME/[.,]/}
echo "$(( end - start ))" > span.txt
exit "$status"
INSIDE
timed_in_terminal() {
    sync
    rm -f span.txt
    script -qec "bash in-terminal.sh $(printf %q "$1")" /dev/null > /dev/null
    echo "$(cat span.txt) $(tail -n 1 time.txt)"
}

# What script(1) and its terminal add around a command that does nothing.
terminal_once() {
    local start end
    sync
    start=$(now)
    script -qec "bash in-terminal.sh true" /dev/null > /dev/null
    end=$(now)
    echo "$(( end - start - $(cat span.txt) )) 0"
}

convert_once() {
    local mb=$1
    rm -f .QUOTES-2.AUT.*
    cp "old-$mb.AUT" QUOTES-2.AUT
    printf 'Y' | timed_in_terminal "$quotecnv"
    local want=$(( $(stat -c %s "old-$mb.AUT") / 534 * 570 ))
    [ "$(stat -c %s QUOTES-2.AUT)" -eq "$want" ] || { echo "conversion did not complete" >&2; exit 1; }
}

copy_once() {
    local mb=$1
    rm -f COPY.AUT
    timed cp "old-$mb.AUT" COPY.AUT
}

copy_sync_once() {
    local mb=$1
    rm -f COPY.AUT
    timed sh -c "cp old-$mb.AUT COPY.AUT && sync COPY.AUT"
}

# The whole of what the converter does to the disk: a new file written and
# flushed, and an old file of the same name freed.
copy_over_sync_once() {
    local mb=$1
    cp "old-$mb.AUT" COPY.AUT
    timed sh -c "cp old-$mb.AUT COPY.AUT && sync COPY.AUT"
}

# median of the first field of the lines on standard input
median() { awk '{print $1}' | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
max2() { awk '{print $2}' | sort -n | tail -n 1; }

make_old 1
make_old 100
cat old-100.AUT > /dev/null                 # the source in the page cache for every contender

conv=$(for _ in $(seq "$runs"); do convert_once 100; done)
copy=$(for _ in $(seq "$runs"); do copy_once 100; done)
copysync=$(for _ in $(seq "$runs"); do copy_sync_once 100; done)
copyover=$(for _ in $(seq "$runs"); do copy_over_sync_once 100; done)
small=$(for _ in $(seq "$runs"); do convert_once 1; done)
terminal=$(for _ in $(seq "$runs"); do terminal_once; done)

conv_us=$(median <<< "$conv")
copy_us=$(median <<< "$copy")
copysync_us=$(median <<< "$copysync")
copyover_us=$(median <<< "$copyover")
terminal_us=$(median <<< "$terminal")
mem100=$(max2 <<< "$conv")
mem1=$(max2 <<< "$small")

echo "quote file: $(stat -c %s old-100.AUT) bytes ($(( $(stat -c %s old-100.AUT) / 534 )) records), in $dir"
awk -v c="$conv_us" -v p="$copy_us" -v s="$copysync_us" -v o="$copyover_us" -v t="$terminal_us" 'BEGIN {
    printf "convert        %8.3f s   (in its terminal; the terminal around it, not counted: %.3f s)\n", c / 1e6, t / 1e6
    printf "cp             %8.3f s   ratio %.2f (target <= 1.50)\n", p / 1e6, c / p
    printf "cp + sync      %8.3f s   ratio %.2f\n", s / 1e6, c / s
    printf "cp over + sync %8.3f s   ratio %.2f   (onto an old copy: its blocks freed too)\n", o / 1e6, c / o
}'
echo "peak memory    1 MB: ${mem1} KB   100 MB: ${mem100} KB   (target: the same, < 8192 KB)"
