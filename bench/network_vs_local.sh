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
# Where strace is installed, the file calls of one save through the volume
# are counted too, by kind: each is a round trip to the server.
# The local directory is under BUILD_DIR, on the disk to be measured.
# Target: a save through the volume with the safer settings at most 4 times
# the local disk's.
# The history adds 16 calls to a save (19 once it holds its 30 versions):
# a look at SYMBOLS.HIS, its listing (open, fstat, two reads, close), a
# look at the newest kept data file (one a killed save left?), the note
# (open, a look at the folder for its group, write, close), a look at the
# index, the two links, the free room (statfs), a look at the oldest note
# (its age); and at the limit the three names of the oldest version
# removed. The first save makes the folder (mkdir, open, fstat, chmod,
# close).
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

# The file calls of one save through the volume, by kind, where strace is
# installed: every one is a round trip to the server.
count_calls() {
  command -v strace >/dev/null || return 0
  { echo "$header"; echo "BENCH COUNT,ROUND 1,,,,,,,,,,,,,,,,,,,,"; } > "$work/one.csv"
  strace -f -y -qq -o "$work/trace" "$vehcodes" -C "$m1/safer" --import "$work/one.csv" >/dev/null 2>&1 || fail "traced save"
  echo "file calls of one save through the volume (strace):"
  awk -v m="$m1" '
    /^[0-9]+ +f?chdir\(/ { on = index($0, m) > 0; next }
    !on { next }
    {
      call = $2; sub(/\(.*/, "", call)
      # Only calls on the volume: a relative name (the working directory is
      # on it), a name on it, or a descriptor of a file on it (strace -y).
      if (match($0, /\(AT_FDCWD<[^>]*>, "/)) { path = substr($0, RSTART + RLENGTH); there = path !~ /^\// || index(path, m) == 1 }
      else if (match($0, /\([0-9]+</)) { path = substr($0, RSTART + RLENGTH); there = index(path, m) == 1 }
      else there = match($0, /^[0-9]+ +(rename|statfs)\("[^\/]/) > 0
      if (!there) next
      if (call == "newfstatat" || call == "statx") kind = index($0, "AT_EMPTY_PATH") ? "attribute reads (fstat)" : "name look-ups (stat, lstat)"
      else if (call == "openat" || call == "openat2") kind = "opens"
      else if (call == "getdents64") kind = "directory reads"
      else if (call == "fsync" || call == "fdatasync") kind = "flushes (fsync, fdatasync)"
      else if (call == "pread64" || call == "pwrite64" || call == "read" || call == "write") kind = "reads and writes"
      else if (call == "rename" || call == "renameat2") kind = "renames"
      else if (call == "fcntl") kind = "record locks"
      else kind = call
      n[kind]++; total++
    }
    END { for (k in n) printf "  %-40s %3d\n", k, n[k]; printf "  %-40s %3d\n", "in all", total }' "$work/trace" > "$work/calls"
  grep -v "in all" "$work/calls" | sort
  grep "in all" "$work/calls"
}
count_calls

l=$(median < "$work/local.ms"); d=$(median < "$work/defaults.ms")
l2=$(median < "$work/local2.ms"); s=$(median < "$work/safer.ms")
echo "one-row --import of the demo data, median of $rounds, ms:"
printf '  %-40s %8.1f\n' "local disk" "$l" "volume, its defaults" "$d" "local disk (second series)" "$l2" "volume, the safer settings" "$s"
awk -v l="$l" -v d="$d" -v l2="$l2" -v s="$s" 'BEGIN {
  printf "  defaults / local %.1f times; safer / local %.1f times (target: at most 4)\n", d / l, s / l2 }'
