#!/usr/bin/env bash
# Two stations on the two hosts of one GlusterFS volume (default settings):
# imports started together on both, round after round, and a station in a
# screen on host 2 while host 1 tries. Every refusal names the holder, as
# the holder's note says it from the other host; the file is always whole
# and its index always matches; every save reported as done is there. A
# station that dies leaves nothing that the next one does not clear.
set -u
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/glusterfs.sh"

gluster_up
mkdir -p "$m1/office"
{ echo "$header"; echo "FORD,ESCORT,,,,,,,,,,,,,,,,,,,,"; echo "OPEL,ASTRA,,,,,,,,,,,,,,,,,,,,"; } > "$work/start.csv"
"$vehcodes" -C "$m1/office" --import "$work/start.csv" >/dev/null || fail "the first import"
holder="in use at another station ($(id -un)@"

# Imports started together on both hosts.
saved=() refusals=0
for round in $(seq 1 20); do
  for host in 1 2; do
    { echo "$header"; echo "FORD,HOST $host ROUND $round,,,,,,,,,,,,,,,,,,,,"; } > "$work/$host.csv"
  done
  "$vehcodes" -C "$m1/office" --import "$work/1.csv" >/dev/null 2>"$work/err1" & p1=$!
  "$vehcodes" -C "$m2/office" --import "$work/2.csv" >/dev/null 2>"$work/err2" & p2=$!
  wait $p1; r1=$?
  wait $p2; r2=$?
  for host in 1 2; do
    rc=r$host
    case ${!rc} in
      0) saved+=("HOST $host ROUND $round") ;;
      2) refusals=$((refusals + 1))
         grep -qF "$holder" "$work/err$host" || fail "round $round: host $host refused without naming the holder: $(cat "$work/err$host")" ;;
      *) fail "round $round: host $host: exit ${!rc}: $(cat "$work/err$host")" ;;
    esac
  done
  "$vehcodes" -C "$m1/office" --check >"$work/check" 2>&1 || fail "round $round: the check: $(cat "$work/check")"
done
server_export office > "$work/now.csv" 2>"$work/err" || fail "export: $(cat "$work/err")"
for model in "${saved[@]}"; do
  grep -q "^FORD,$model," "$work/now.csv" || fail "$model was saved, and is not in the file"
done
echo "imports together: ${#saved[@]} saved, $refusals refused (each naming the holder)"

# A station in a screen on host 2 holds the lock; host 1 is refused with
# its note, from the other host, every time.
printf 'cd "%s" && exec "%s"\n' "$m2/office" "$vehcodes" > "$work/station2.sh"
start "bash $work/station2.sh"
wait_for "CAR SYMBOL MAINTENANCE UTILITY PROGRAM" 20
keys b
wait_for "ENTER NUMBER OF MANUFACTURER" 20
for try in $(seq 1 10); do
  "$vehcodes" -C "$m1/office" --import "$work/1.csv" >/dev/null 2>"$work/err1" && fail "host 1 saved while host 2 held the lock"
  grep -qF "$holder" "$work/err1" || fail "try $try: the holder is not named: $(cat "$work/err1")"
done
keys 0 Enter
wait_for "ENTER ONE OF THE SELECTIONS LISTED ABOVE"
keys z
wait_for "EXIT=0" 20
{ echo "$header"; echo "FORD,AFTER THE SCREEN,,,,,,,,,,,,,,,,,,,,"; } > "$work/after.csv"
"$vehcodes" -C "$m1/office" --import "$work/after.csv" >/dev/null 2>"$work/err1" || fail "host 1 after the screen: $(cat "$work/err1")"
"$vehcodes" -C "$m2/office" --check >/dev/null || fail "the check from host 2"

# A station on host 2 dies with the lock held, its note and its scratch
# files left behind: the next save, on host 1, clears the scratch files of
# the files it saves that nobody holds, and nothing else.
restart
start "bash $work/station2.sh"
wait_for "CAR SYMBOL MAINTENANCE UTILITY PROGRAM" 20
keys b
wait_for "ENTER NUMBER OF MANUFACTURER" 20
left=(.SYMBOLS.AUT.Dead01 .SYMBOLS.KWX.Dead02) kept=(.SYMBOLS.notes .QUOTES.DAT.Keep01 SYMBOLS.AUT.Keep02)
for name in "${left[@]}" "${kept[@]}"; do echo scratch > "$m2/office/$name"; done
pkill -KILL -f "^$vehcodes\$" || fail "no station to stop"
wait_for "EXIT=137" 20
{ echo "$header"; echo "FORD,AFTER A DEAD STATION,,,,,,,,,,,,,,,,,,,,"; } > "$work/dead.csv"
for try in $(seq 1 50); do
  "$vehcodes" -C "$m1/office" --import "$work/dead.csv" >/dev/null 2>"$work/err1" && break
  grep -qF "$holder" "$work/err1" || fail "after the dead station: $(cat "$work/err1")"
  sleep 0.2  # the server frees the dead station's lock once its client has closed the file
done
grep -q "^FORD,AFTER A DEAD STATION," <(server_export office) || fail "no save after the dead station: $(cat "$work/err1")"
for name in "${left[@]}"; do [ ! -e "$gdir/brick/office/$name" ] || fail "$name was left behind"; done
for name in "${kept[@]}"; do [ -e "$gdir/brick/office/$name" ] || fail "$name, no scratch file of the data file, was removed"; done
echo "PASS"
