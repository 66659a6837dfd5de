#!/usr/bin/env bash
# Changes made outside the programs on a GlusterFS volume with its default
# settings, whose clients cache what they read: an administrator on host 1
# restores, copies in, edits or deletes; the stations are on host 2. After
# each change made between two selections, a command on host 2 takes the
# file as it stands and says so, after one wait at most (the client may
# still be catching up); a station standing inside a selection on host 2
# while the change is made saves nothing and says so, and the next save
# works. Never a silent overwrite, never a refusal for ever.
set -u
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/glusterfs.sh"

gluster_up

# The stations' wait for host 2's view to catch up (the [network] settle
# setting, 5 s by default): shorter here, still past the volume's caches
# (about two seconds at most with its defaults), so that each change still
# costs host 2 one wait and no more.
mkdir -p "$work/config/autorate" "$work/none"
printf '[network]\nsettle = 3000\n' > "$work/config/autorate/autorate.ini"
export XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/none

# host2_caught_up DIR: host 2 shows SYMBOLS.AUT as the server holds it (or,
# deleted there, not at all).
host2_caught_up() {
  if [ -e "$gdir/brick/$1/SYMBOLS.AUT" ]; then
    cmp -s "$gdir/brick/$1/SYMBOLS.AUT" "$m2/$1/SYMBOLS.AUT"
  else
    [ ! -e "$m2/$1/SYMBOLS.AUT" ]
  fi
}

csv() { { echo "$header"; echo "$1,$2,,,,,,,,,,,,,,,,,,,,"; } > "$work/$3.csv"; }
csv KIA RIO rio
csv KIA SEDONA sedona
csv OPEL CORSA corsa
{
  echo "$header"
  for make in AUDI FORD SAAB; do for n in 1 2 3; do echo "$make,MODEL $n,1,2,3,4,5,6,7,8,9,1,2,3,4,5,6,7,8,9,1,2"; done; done
} > "$work/start.csv"

# A model record of 47 bytes: its name, then twenty symbols "1".
record() {
  local name=$1
  printf "\\$(printf %03o ${#name})%s" "$name"
  head -c $((25 - ${#name})) /dev/zero
  printf '\024%s' 11111111111111111111
}

# The office after two saves (on host 1), and a backup taken after the
# first; a directory of its own for each case ($o), so that no client holds
# a handle of the last case's files.
cases=0
office() {
  cases=$((cases + 1))
  o=office$cases
  rm -rf "$m1/snapshot" "$work/backup"
  mkdir -p "$m1/$o" "$work/backup"
  "$vehcodes" -C "$m1/$o" --import "$work/start.csv" >/dev/null || fail "the first import"
  "$vehcodes" -C "$m1/$o" --import "$work/rio.csv" >/dev/null || fail "the import of RIO"
  cp -p "$m1/$o/SYMBOLS.AUT" "$m1/$o/SYMBOLS.KWX" "$work/backup/"
  "$vehcodes" -C "$m1/$o" --import "$work/sedona.csv" >/dev/null || fail "the import of SEDONA"
  # Host 2 has read the file, as a station there does: its client caches it.
  "$vehcodes" -C "$m2/$o" --export >/dev/null 2>&1
}

# change NAME: made on host 1. marker NAME: a model that the file then holds.
change() {
  local d=$m1/$o
  case $1 in
    restore-cp) cp "$work/backup/SYMBOLS.AUT" "$d/SYMBOLS.AUT" ;;
    restore-new) rm "$d/SYMBOLS.AUT" && cp -p "$work/backup/SYMBOLS.AUT" "$d/SYMBOLS.AUT" ;;
    restore-dir) cp -a "$work/backup/." "$d/" ;;
    release) "$vehcodes" -C "$work/backup" --export > "$work/release.csv" &&
             sed -i 's/^FORD,MODEL 1,/FORD,RELEASE,/' "$work/release.csv" &&
             mkdir -p "$work/release" && rm -f "$work/release/"* &&
             "$vehcodes" -C "$work/release" --import "$work/release.csv" >/dev/null &&
             cp "$work/release/SYMBOLS.AUT" "$d/release.tmp" && mv "$d/release.tmp" "$d/SYMBOLS.AUT" ;;
    # (Its times are not set back here: a GlusterFS client then goes on
    # answering direct reads of the file from its cache, and the stations
    # of host 2 refuse to save until the file's time moves on.)
    edit) local at=$(grep -abo "MODEL 1" "$d/SYMBOLS.AUT" | head -1 | cut -d: -f1) &&
          printf '*' | dd of="$d/SYMBOLS.AUT" bs=1 seek="$at" conv=notrunc status=none ;;
    append) record "ZZ TOP" >> "$d/SYMBOLS.AUT" ;;
    delete) rm "$d/SYMBOLS.AUT" "$d/SYMBOLS.KWX" ;;
    forge) printf 'version 99 done 47:0000000000000000' | dd of="$d/SYMBOLS.LCK" bs=1 conv=notrunc status=none ;;
    snapshot) cp -al "$d" "$m1/snapshot" ;;
  esac || fail "$1: the change could not be made"
}
marker() {
  case $1 in
    restore-*) echo "KIA,RIO," ;;
    release) echo "FORD,RELEASE," ;;
    edit) echo "AUDI,\\*ODEL 1," ;;
    append) echo "SAAB,ZZ TOP," ;;
    *) echo "AUDI,MODEL 1," ;;
  esac
}

changes="restore-cp restore-new restore-dir release edit append delete forge snapshot"
notice="changed outside this program since the last save; taken as it stands"

# Between selections: a command on host 2.
for c in $changes; do
  office
  change "$c"
  # Host 2's client may still show the file as it was before the change:
  # a save built on that is refused at the replace, in words (and a file
  # deleted under a handle the client still holds is a lost file handle,
  # said so), and the next try sees the change.
  t0=$SECONDS refusals=0
  for try in 1 2 3; do
    "$vehcodes" -C "$m2/$o" --import "$work/corsa.csv" >/dev/null 2>"$work/err"; rc=$?
    [ $rc -eq 2 ] && grep -qE "changed at another station since this command read it; nothing was changed|lost track of the file .*; try again" "$work/err" || break
    refusals=$((refusals + 1))
    # The next try once host 2's client shows the change.
    deadline=$((SECONDS + 10))
    until host2_caught_up $o; do
      [ $SECONDS -lt $deadline ] || fail "$c: host 2 never showed the change"
      sleep 0.1
    done
  done
  took=$((SECONDS - t0))
  [ $rc -eq 0 ] || fail "$c, then an import on host 2: exit $rc: $(cat "$work/err")"
  [ $took -le 10 ] || fail "$c: the import took $took s"
  case $c in
    delete) grep -qF "not found: made anew" "$work/err" || fail "$c: not said: $(cat "$work/err")" ;;
    snapshot) [ ! -s "$work/err" ] || fail "$c: $(cat "$work/err")" ;;
    *) grep -qF "$notice" "$work/err" || fail "$c: the notice is missing: $(cat "$work/err")" ;;
  esac
  server_export $o > "$work/now.csv" 2>/dev/null || fail "$c: export"
  grep -q "^OPEL,CORSA," "$work/now.csv" || fail "$c: the import's model is not in the file"
  [ "$c" = delete ] || grep -q "^$(marker "$c")" "$work/now.csv" || fail "$c: the change made outside was overwritten"
  "$vehcodes" -C "$m2/$o" --check >"$work/check" 2>&1 || fail "$c: the check after: $(cat "$work/check")"
  echo "between, $c: taken as it stands in ${took}s ($refusals refused first)"
done

# During a selection: a station on host 2 adds a model to FORD; the change
# is made while it stands in the model's grid.
printf 'cd "%s" && exec "%s"\n' "$m2/$o" "$vehcodes" > "$work/station2.sh"
for c in restore-cp restore-new edit append delete forge; do
  office
  restart
  printf 'cd "%s" && exec "%s"\n' "$m2/$o" "$vehcodes" > "$work/station2.sh"
  start "bash $work/station2.sh"
  wait_for "CAR SYMBOL MAINTENANCE UTILITY PROGRAM" 20
  keys b
  wait_for "ENTER NUMBER OF MANUFACTURER" 20
  keys 2 Enter
  wait_for "MANUFACTURER: FORD" 20
  keys m u s t a n g Enter
  wait_for "MODEL: MUSTANG" 20
  change "$c"
  before=$(cat "$gdir/brick/$o/SYMBOLS.AUT" 2>/dev/null | md5sum)
  keys Down
  wait_for "MODEL: _________________________" 20
  keys Enter
  # A file deleted under a handle that host 2's client still holds is a
  # file the network lost track of, said so.
  wait_re "SYMBOLS.AUT WAS CHANGED AT ANOTHER STATION.  YOUR CHANGES WERE NOT SAVED.|THE NETWORK LOST TRACK OF SYMBOLS.AUT.  YOUR CHANGES WERE NOT SAVED." 30
  after=$(cat "$gdir/brick/$o/SYMBOLS.AUT" 2>/dev/null | md5sum)
  [ "$before" = "$after" ] || fail "$c, during B: the file was written over"
  keys Space
  # After a deletion the rebuild that follows may say the file is gone.
  wait_re "UNABLE TO LOCATE SYMBOL DATA FILE|ENTER ONE OF THE SELECTIONS LISTED ABOVE" 20
  screen | grep -qF "UNABLE TO LOCATE SYMBOL DATA FILE" && keys Space
  wait_for "CAR SYMBOL MAINTENANCE UTILITY PROGRAM" 20
  keys z
  wait_for "EXIT=0" 20
  if [ "$c" != delete ]; then
    "$vehcodes" -C "$m2/$o" --import "$work/corsa.csv" >/dev/null 2>"$work/err" || fail "$c: the next save: $(cat "$work/err")"
    server_export $o | grep -q "^$(marker "$c")" || fail "$c: the change made outside is gone after the next save"
  fi
  echo "during B, $c: refused in words"
done
echo "PASS"
