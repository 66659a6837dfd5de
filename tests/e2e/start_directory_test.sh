#!/usr/bin/env bash
# vehcodes started in a directory that DOS cannot name: a backslash in its
# name, or a path longer than a path can be. A normal end (Z) is a normal
# end there too: status 0 and no report, also after the agent took the
# program to another drive to find the data file.
set -u
source "$(dirname "$0")/lib.sh" "$1"

# A symbol file of one manufacturer and one model (47-byte records).
symbols() {
  { printf '\004FORD'; head -c 42 /dev/zero
    printf '\006ESCORT'; head -c 19 /dev/zero; printf '\024--------------------'; } > "$1/SYMBOLS.AUT"
}
mkdir -p "$work/data" "$work/config/autorate"
symbols "$work/data"
printf '[drives]\nB = %s\n' "$work/data" > "$work/config/autorate/autorate.ini"
env="XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/config"

# The program's start: in the directory with a backslash (odd) or in one
# 4,400 bytes below $work (deep), reached a step at a time; with the symbol
# file there (stay) or only on drive B (move).
cat > "$work/go.sh" <<GO
cd "$work" || exit 9
if [ "\$1" = odd ]; then
  mkdir -p 'odd\\dir' && cd 'odd\\dir' || exit 9
else
  for i in \$(seq 22); do part=\$(printf 'd%0199d' "\$i"); mkdir -p "\$part" && cd "\$part" || exit 9; done
fi
rm -f SYMBOLS.AUT
[ "\$2" = stay ] && cp "$work/data/SYMBOLS.AUT" .
exec env $env "$build/bin/vehcodes"
GO


run_case() {
  local what=$1 command=$2 move=$3
  start "$command"
  if [ "$move" = move ]; then
    wait_for "ENTER DRIVE LETTER:"
    keys B
  fi
  wait_for "CAR SYMBOL MAINTENANCE UTILITY PROGRAM"
  keys Z
  wait_re "EXIT=[0-9]+"
  screen | grep -q "Runtime error" && fail "$what: a report after a normal end"
  screen | grep -qF "EXIT=0" || fail "$what: not status 0"
  restart
}

for where in odd deep; do
  for how in stay move; do run_case "$where $how" "bash $work/go.sh $where $how" "$how"; done
done
echo "PASS"
