#!/usr/bin/env bash
# One save through a network file system beside the same save on the local
# disk: a one-row vehcodes --import into the demo data, side by side, round
# after round, on a GlusterFS volume that the script starts itself (as the
# multi-host tests do, tests/e2e/glusterfs.sh), mounted once with its
# defaults and once with the settings that keep a client's caches short
# (performance.stat-prefetch off on the volume, zero entry, attribute and
# negative time-outs on the client).
#
#   bash bench/network_vs_local.sh [BUILD_DIR]       (as root)
#
# BUILD_DIR defaults to build/release. ROUNDS (default 15) saves on each.
# The local directory is under BUILD_DIR, on the disk to be measured.
# Target: a save through the volume with the safer settings at most 4 times
# the local disk's.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
vehcodes=$build/bin/vehcodes
makedemo=$build/demo/makedemo
[ -x "$vehcodes" ] && [ -x "$makedemo" ] || { echo "no $vehcodes or $makedemo: build the package first" >&2; exit 1; }
rounds=${ROUNDS:-15}
work=$(mktemp -d)
local_dir=$build/bench-network
cleanup() { rm -rf "$work" "$local_dir"; }
fail() { echo "FAIL: $*"; exit 1; }
source "$root/tests/e2e/glusterfs.sh"

# ms of one run of a command, from the shell's clock.
ms_of() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 || fail "$*"
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1000 }'; }

fresh() { rm -rf "$1"; mkdir -p "$1"; "$makedemo" "$1" >/dev/null || fail "makedemo $1"; }

gluster_up
fresh "$local_dir"
fresh "$m1/defaults"
for place in local defaults safer; do : > "$work/$place.ms"; done
measure() {  # PLACE DIR ROUND
  { echo "$header"; echo "BENCH $1,ROUND $3,,,,,,,,,,,,,,,,,,,,"; } > "$work/one.csv"
  ms_of "$vehcodes" -C "$2" --import "$work/one.csv" >> "$work/$1.ms"
}
for round in $(seq 1 "$rounds"); do
  measure local "$local_dir" "$round"
  measure defaults "$m1/defaults" "$round"
done

# The safer settings: the volume's and the client's.
umount "$m1"
gcli volume set "$volume" performance.stat-prefetch off >/dev/null || fail "volume set"
mount -t glusterfs -o entry-timeout=0,attribute-timeout=0,negative-timeout=0 "$host1_addr:/$volume" "$m1" || fail "mount"
fresh "$m1/safer"
: > "$work/local2.ms"
for round in $(seq 1 "$rounds"); do
  measure local2 "$local_dir" "$round"
  measure safer "$m1/safer" "$round"
done

l=$(median < "$work/local.ms"); d=$(median < "$work/defaults.ms")
l2=$(median < "$work/local2.ms"); s=$(median < "$work/safer.ms")
echo "one-row --import of the demo data, median of $rounds, ms:"
printf '  %-40s %8.1f\n' "local disk" "$l" "volume, its defaults" "$d" "local disk (second series)" "$l2" "volume, the safer settings" "$s"
awk -v l="$l" -v d="$d" -v l2="$l2" -v s="$s" 'BEGIN {
  printf "  defaults / local %.1f times; safer / local %.1f times (target: at most 4)\n", d / l, s / l2 }'
