#!/usr/bin/env bash
# The last word of a program that did not end normally, in a real terminal:
# the fatal report of each program and the signal that ended one stand on a
# line of their own below the last screen, still there after the program
# has exited, and go to standard error too when that is redirected.
set -u
source "$(dirname "$0")/lib.sh" "$1"

# expect_last_word TEXT STATUS [ROW]: the program ended with STATUS, and
# TEXT is a whole line of its own, once, just above the shell's "EXIT=";
# with ROW, on that row.
expect_last_word() {
  local text=$1 status=$2 row=${3:-}
  wait_for "EXIT=$status"
  local shown exit_row at
  shown=$(screen)
  exit_row=$(grep -n "^EXIT=" <<<"$shown" | tail -1 | cut -d: -f1)
  [ "$(grep -cF -- "$text" <<<"$shown")" -eq 1 ] || fail "not once on the screen: $text"
  at=$(grep -nxF -- "$text" <<<"$shown" | cut -d: -f1)
  [ -n "$at" ] || fail "not on a line of its own: $text"
  [ "$at" -eq $((exit_row - 1)) ] || fail "on row $at, not just above the shell's: $text"
  [ -z "$row" ] || [ "$at" -eq "$row" ] || fail "on row $at, not $row: $text"
}

# fresh_case: a fresh terminal (restart) and no output files left by the last case.
fresh_case() {
  restart
  rm -f "$work"/*.txt
}

# main_pid: the program the session's shell is running.
main_pid() { pgrep -P "$(tmux list-panes -t "$session" -F '#{pane_pid}')" | head -1; }

short_colours() { printf '\007\000\000\017\160\000\017\160' > "$work/SCREEN.AUT"; }

# A colour file cut short stops ratemenu and vehcodes at the start.
short_colours
for name in ratemenu vehcodes; do
  start "$build/bin/$name"
  expect_last_word "Runtime error 100 at InitDisplay." 100
  wait_for "icanon echo"
  fresh_case
  # Standard error into a file: there as well, and still on the terminal.
  start "$build/bin/$name 2>$work/err.txt"
  expect_last_word "Runtime error 100 at InitDisplay." 100
  [ "$(cat "$work/err.txt")" = "Runtime error 100 at InitDisplay." ] || fail "$name standard error: $(cat "$work/err.txt")"
  fresh_case
done

# A terminal taller than the screen: the report is on the row below it.
ROWS=30 start "$build/bin/ratemenu"
expect_last_word "Runtime error 100 at InitDisplay." 100 26
fresh_case
rm -f "$work/SCREEN.AUT"

# A record beyond a short factor file, with the cursor high in the CC
# factors screen: the report is still below it, not at the cursor.
head -c 200 /dev/zero > "$work/TERRAUTO.AUT"
start "$build/bin/ratemenu"
wait_for "ENTER ONE OF THE SELECTIONS LISTED ABOVE"
keys 3
wait_for "ENTER ZIP CODE"
keys 0101
expect_last_word "Runtime error 100 at ShowCcFactors." 100
fresh_case
rm -f "$work/TERRAUTO.AUT"

# The converter cannot lock the quotes file: after the answer Y, mid-screen.
head -c 534 /dev/zero > "$work/QUOTES-2.AUT"
mkdir "$work/QUOTES-2.LCK"
start "$build/bin/quotecnv"
wait_for "DO YOU WISH TO CONTINUE"
keys Y
expect_last_word "Runtime error 5 at QuotecnvMain." 5
fresh_case
rm -rf "$work/QUOTES-2.AUT" "$work/QUOTES-2.LCK"

# Signals that end the menu: named, and then the signal's own end.
for case in "TERM 143" "HUP 129" "SEGV 139" "INT 130"; do
  set -- $case
  start "$build/bin/ratemenu 2>$work/err.txt"
  wait_for "ENTER ONE OF THE SELECTIONS LISTED ABOVE"
  kill -"$1" "$(main_pid)"
  expect_last_word "ratemenu: ended by signal SIG$1" "$2"
  wait_for "icanon echo"
  [ "$(cat "$work/err.txt")" = "ratemenu: ended by signal SIG$1" ] || fail "SIG$1 standard error: $(cat "$work/err.txt")"
  fresh_case
done
echo "PASS"
