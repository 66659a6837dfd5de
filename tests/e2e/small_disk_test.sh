#!/usr/bin/env bash
# A save on a real small file system, with another process taking at once
# every inode and every block that a replace frees: vehcodes --import comes
# out with SYMBOLS.AUT and SYMBOLS.KWX both new (status 0, the check
# passing) or both as they were (status 2, a message), round after round.
# Needs root to mount a tmpfs; skipped (77) otherwise, except where the run
# says every test must run (AUTORATE_REQUIRE_TOOLS, set by CI).
set -u
build=$(cd "${1:?build directory}" && pwd)
fail() { echo "FAIL: $*"; exit 1; }
skip() {
  echo "$*"
  [ -n "${AUTORATE_REQUIRE_TOOLS:-}" ] && exit 1
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "not root: no file system can be mounted"
vehcodes=$build/bin/vehcodes
work=$(mktemp -d)
disk=$work/disk
grabber=
cleanup() {
  [ -n "$grabber" ] && kill "$grabber" 2>/dev/null && wait "$grabber" 2>/dev/null
  mountpoint -q "$disk" && umount "$disk"
  rm -rf "$work"
}
trap cleanup EXIT
header="manufacturer,model,1975,1976,1977,1978,1979,1980,1981,1982,1983,1984,1985,1986,1987,1988,1989,1990,1991,1992,1993,1994"

# The files, made on a roomy disk: forty manufacturers of fifty models.
mkdir "$work/start"
{
  echo "$header"
  for m in $(seq 10 49); do for n in $(seq 10 59); do echo "MAKE $m,MODEL $n,1,2,3,4,5,6,7,8,9,1,2,3,4,5,6,7,8,9,1,2"; done; done
} > "$work/start.csv"
"$vehcodes" -C "$work/start" --import "$work/start.csv" >/dev/null || fail "the first import"

# try_rounds INODES BLOCKS-KIB: a tmpfs of that many inodes and that size,
# the files in it, a grabber taking whatever is freed, and imports.
try_rounds() {
  local inodes=$1 size=$2 saved=0 refused=0
  mkdir -p "$disk"
  mount -t tmpfs -o "size=${size}k,nr_inodes=$inodes" tmpfs "$disk" || skip "tmpfs cannot be mounted here"
  cp "$work/start/SYMBOLS.AUT" "$work/start/SYMBOLS.KWX" "$disk/" || fail "the files do not fit: $(df -k "$disk" | tail -1)"
  : > "$disk/SYMBOLS.LCK"
  # Whatever space is left, taken; then whatever a replace frees.
  mkdir "$disk/grab" 2>/dev/null
  ( i=0; while :; do head -c 4096 /dev/zero > "$disk/grab/$i" && i=$((i + 1)); done ) 2>/dev/null &
  grabber=$!
  for round in $(seq 1 20); do
    cp "$disk/SYMBOLS.AUT" "$work/before.aut"
    cp "$disk/SYMBOLS.KWX" "$work/before.kwx"
    { echo "$header"; echo "MAKE $((10 + round)),ADDED $round,,,,,,,,,,,,,,,,,,,,"; } > "$work/one.csv"
    "$vehcodes" -C "$disk" --import "$work/one.csv" >/dev/null 2>"$work/err"
    rc=$?
    if [ $rc -eq 0 ]; then
      saved=$((saved + 1))
      "$vehcodes" -C "$disk" --check >/dev/null || fail "round $round: saved, and the check finds faults"
    elif [ $rc -eq 2 ]; then
      refused=$((refused + 1))
      cmp -s "$disk/SYMBOLS.AUT" "$work/before.aut" || fail "round $round: refused ($(cat "$work/err")), and SYMBOLS.AUT changed"
      cmp -s "$disk/SYMBOLS.KWX" "$work/before.kwx" || fail "round $round: refused ($(cat "$work/err")), and SYMBOLS.KWX changed"
      [ -s "$work/err" ] || fail "round $round: refused without a word"
    else
      fail "round $round: exit $rc: $(cat "$work/err")"
    fi
    # Room again now and then, so that some rounds can save.
    [ $((round % 4)) -eq 0 ] && rm -f "$disk"/grab/*
  done
  kill "$grabber" 2>/dev/null
  wait "$grabber" 2>/dev/null
  grabber=
  umount "$disk"
  echo "$inodes inodes, ${size} KiB: $saved saved, $refused refused"
}

size=$(( ($(stat -c %s "$work/start/SYMBOLS.AUT") + $(stat -c %s "$work/start/SYMBOLS.KWX")) / 1024 ))
try_rounds 64 $((size * 3 + 64))      # room for the inodes, little for the blocks
try_rounds 7 $((size * 8 + 256))      # room for the blocks, few inodes
echo "PASS"
