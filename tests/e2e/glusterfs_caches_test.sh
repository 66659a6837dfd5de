#!/usr/bin/env bash
# Two hosts on one GlusterFS volume with its default settings, whose
# clients cache what they read: host 2 reads SYMBOLS.AUT, host 1 saves, and
# host 2 saves at once, from what its cache still shows. Round after round,
# every save that a command reported as done is in the file afterwards, and
# the file and its index agree; host 2 waits for its cache to catch up
# rather than save on the old version.
set -u
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/glusterfs.sh"

gluster_up
mkdir -p "$m1/office"
{
  echo "$header"
  for m in 10 11 12; do for n in 10 11 12 13; do echo "MAKE $m,MODEL $n,1,2,3,4,5,6,7,8,9,1,2,3,4,5,6,7,8,9,1,2"; done; done
} > "$work/start.csv"
"$vehcodes" -C "$m1/office" --import "$work/start.csv" >/dev/null || fail "the first import"

rounds=20 saved1=0 saved2=0 refused2=0
for round in $(seq 1 $rounds); do
  { echo "$header"; echo "FROM HOST 1,ROUND $round,,,,,,,,,,,,,,,,,,,,"; } > "$work/a.csv"
  { echo "$header"; echo "FROM HOST 2,ROUND $round,,,,,,,,,,,,,,,,,,,,"; } > "$work/b.csv"
  "$vehcodes" -C "$m2/office" --export >/dev/null 2>&1          # host 2 reads: its cache keeps the file
  "$vehcodes" -C "$m1/office" --import "$work/a.csv" >/dev/null 2>"$work/err1"; r1=$?
  "$vehcodes" -C "$m2/office" --import "$work/b.csv" >/dev/null 2>"$work/err2"; r2=$?
  server_export office > "$work/now.csv" || fail "round $round: export"
  [ $r1 -eq 0 ] || fail "round $round: host 1's save: exit $r1: $(cat "$work/err1")"
  saved1=$((saved1 + 1))
  grep -q "^FROM HOST 1,ROUND $round," "$work/now.csv" || fail "round $round: host 1's save is gone (host 2: exit $r2)"
  case $r2 in
    0) saved2=$((saved2 + 1))
       grep -q "^FROM HOST 2,ROUND $round," "$work/now.csv" || fail "round $round: host 2's save is gone" ;;
    2) refused2=$((refused2 + 1))
       [ -s "$work/err2" ] || fail "round $round: host 2 refused without a word" ;;
    *) fail "round $round: host 2: exit $r2: $(cat "$work/err2")" ;;
  esac
  "$vehcodes" -C "$m1/office" --check >/dev/null || fail "round $round: the check finds faults"
done
# Every save made in the rounds, and none twice.
for round in $(seq 1 $rounds); do
  [ "$(grep -c "^FROM HOST 1,ROUND $round," "$work/now.csv")" -eq 1 ] || fail "host 1's round $round not once in the file"
done
echo "host 1: $saved1 saved; host 2: $saved2 saved, $refused2 refused"
[ $saved2 -gt 0 ] || fail "host 2 never caught up"
echo "PASS"
