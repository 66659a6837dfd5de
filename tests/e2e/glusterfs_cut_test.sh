#!/usr/bin/env bash
# A station that loses its lock without knowing it. Station 2, on host 2,
# holds the lock inside B when its host's link is cut; once the server has
# given up on host 2 it gives the lock to host 1, whose import saves. The
# link comes back and station 2 saves too: it must find host 1's save
# recorded and save nothing, saying so, so that every save that a station
# reported as done is in the file. A few rounds, each cut past the volume's
# ping time-out (lowered, with the server's keepalive, to keep them short).
set -u
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/glusterfs.sh"

gluster_up network.ping-timeout=2 server.keepalive-time=1 server.keepalive-interval=1 server.keepalive-count=2 \
  server.tcp-user-timeout=2
mkdir -p "$m1/office"
{ echo "$header"; echo "FORD,ESCORT,,,,,,,,,,,,,,,,,,,,"; echo "OPEL,ASTRA,,,,,,,,,,,,,,,,,,,,"; } > "$work/start.csv"
"$vehcodes" -C "$m1/office" --import "$work/start.csv" >/dev/null || fail "the first import"

# lock_taken_on_host1 SECONDS: host 1's import tried until it saves.
import_on_host1() {
  local deadline=$((SECONDS + $2)) rc
  while :; do
    "$vehcodes" -C "$m1/office" --import "$1" >/dev/null 2>"$work/err1"; rc=$?
    [ $rc -eq 0 ] && return 0
    grep -q "in use at another station" "$work/err1" || fail "host 1: exit $rc: $(cat "$work/err1")"
    [ $SECONDS -lt $deadline ] || fail "host 1 never got the lock: $(cat "$work/err1")"
    sleep 0.1
  done
}

# The screens run in the data directory, as an agent starts them there.
printf 'cd "%s" && exec "%s"\n' "$m2/office" "$vehcodes" > "$work/station2.sh"

rounds=5
for round in $(seq 1 $rounds); do
  restart
  start "bash $work/station2.sh"
  wait_for "CAR SYMBOL MAINTENANCE UTILITY PROGRAM" 20
  keys b
  wait_for "ENTER NUMBER OF MANUFACTURER" 20
  keys 1 Enter
  wait_for "ENTER THE MODEL DESCRIPTION UP TO 25 CHARACTERS LONG."
  keys C U T S Enter
  wait_for " 75  76  77  78  79  80"
  # Station 2 holds the lock; its host is cut off.
  cut_host2
  { echo "$header"; echo "FORD,HOST ONE $round,,,,,,,,,,,,,,,,,,,,"; } > "$work/a.csv"
  import_on_host1 "$work/a.csv" 90
  join_host2
  # Host 2's client finds the server again (a look at the directory waits for it).
  deadline=$((SECONDS + 60))
  until stat "$m2/office/SYMBOLS.AUT" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "round $round: host 2 never came back"
    sleep 0.1
  done
  keys Down
  wait_for "MODEL: _________________________"
  keys Enter
  # Refused in words, or saved on top of host 1's save: never over it.
  deadline=$((SECONDS + 30))
  while :; do
    s=$(screen)
    if grep -qF "CAR SYMBOL MAINTENANCE UTILITY PROGRAM" <<<"$s" && ! grep -qF "MANUFACTURER: FORD" <<<"$s"; then
      outcome=saved; break
    fi
    if grep -qF "press any key" <<<"$s"; then outcome=refused; break; fi
    [ $SECONDS -lt $deadline ] || fail "round $round: station 2 neither saved nor said why"
    sleep 0.2
  done
  said=
  if [ "$outcome" = refused ]; then
    said=$(screen | grep -oE "[A-Z0-9. ]*(CHANGED AT ANOTHER STATION|LOST TRACK|DOES NOT YET SEE)[A-Z0-9. ]*" | head -1)
    [ -n "$said" ] || fail "round $round: station 2 refused, but not for the lost lock"
    keys Space
  fi
  wait_for "CAR SYMBOL MAINTENANCE UTILITY PROGRAM"
  keys z
  wait_for "EXIT=0" 20
  server_export office > "$work/now.csv" || fail "round $round: export"
  grep -q "^FORD,HOST ONE $round," "$work/now.csv" || fail "round $round: host 1's save is gone (station 2 $outcome)"
  if [ "$outcome" = saved ]; then
    grep -q "^FORD,CUTS," "$work/now.csv" || fail "round $round: station 2 said nothing, and its save is not there"
  fi
  "$vehcodes" -C "$m1/office" --check >/dev/null || fail "round $round: the check finds faults"
  echo "round $round: station 2 $outcome${said:+: $said}"
done
echo "PASS"
