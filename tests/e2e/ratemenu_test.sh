#!/usr/bin/env bash
# The real ratemenu in a real terminal: the menu with its box characters and
# colours, a child program and the menu back after it, the end, and the
# terminal sane afterwards.
set -u
source "$(dirname "$0")/lib.sh" "$1"

cat > "$work/AUTO.EXE" <<'CHILD'
#!/bin/sh
clear
echo "CHILD PROGRAM RUNNING"
read answer
CHILD
chmod +x "$work/AUTO.EXE"

start "$build/bin/ratemenu"
wait_for "ENTER ONE OF THE SELECTIONS LISTED ABOVE"
screen | grep -qF "╔════" || fail "box top not drawn with box characters"
screen | grep -qF "║ <1> AUTO RATING" || fail "menu line not inside the box"
screen | grep -qF "MAIN MENU" || fail "title missing"
# The prompt line: black on light grey.
screen_colours | grep -E $'\e\\[[0-9;]*(30;47|47;30)[0-9;]*m[^\e]*ENTER ONE OF' >/dev/null ||
  screen_colours | grep -E '47m' >/dev/null || fail "prompt line not black on grey"

keys 1
wait_for "CHILD PROGRAM RUNNING"
screen | grep -qF "MAIN MENU" && fail "the child did not get the screen"
keys Enter
wait_for "MAIN MENU"
screen | grep -qF "CHILD PROGRAM RUNNING" && fail "menu not repainted whole after the child"

keys z
wait_for "EXIT=0"
screen | grep -qF "QUILLBY & MARSH RATING WORKS." || fail "closing banner missing"
wait_for "icanon echo"
echo "PASS"
