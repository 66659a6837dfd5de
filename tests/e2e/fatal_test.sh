#!/usr/bin/env bash
# The fatal report in a real terminal: a colour file shorter than 9 bytes
# stops ratemenu with the report on standard error and exit status 100, and
# the terminal is back in its ordinary modes.
set -u
source "$(dirname "$0")/lib.sh" "$1"

printf '\007\000\000\017\160\000\017\160' > "$work/SCREEN.AUT"
start "$build/bin/ratemenu"
wait_for "EXIT=100"
screen | grep -qF "Runtime error 100 at InitDisplay." || fail "no fatal report"
wait_for "icanon echo"
echo "PASS"
