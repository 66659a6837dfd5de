#!/usr/bin/env bash
# Keys decoded by the terminal backend in a real terminal: Esc after its
# wait, cursor keys in CSI and SS3 form, VT220 and function keys, UTF-8.
set -u
source "$(dirname "$0")/lib.sh" "$1"

start "$build/tests/keyecho"
wait_for "READY"
n=0
check() {  # check WANT KEYS...: send the keys, expect the next decoded key
  local want=$1; shift
  n=$((n + 1))
  "$@"
  wait_re "^$n KEY $want *$" 5
}
check "27" keys Escape
check "0 72" keys Up
check "0 80" hexkeys 1b 4f 42          # SS3 Down
check "0 75" hexkeys 1b 5b 44          # CSI Left
check "0 71" hexkeys 1b 5b 31 7e       # VT220 Home
check "0 81" keys NPage
check "0 59" keys F1
check "0 134" keys F12
check "13" keys Enter
check "8" keys BSpace
check "130" keys é                      # code page 437 e acute
check "27" hexkeys 1b                   # a lone Esc byte
check "65" keys A
keys q
wait_for "EXIT=0"
wait_for "icanon echo"
echo "PASS"
