#!/usr/bin/env bash
# A terminal smaller than 80x25, in a real terminal: the request to enlarge
# it is shown whole at every size from 20x3 up, naming the size needed and
# the size there is; made large enough, the menu comes.
set -u
source "$(dirname "$0")/lib.sh" "$1"


for size in 30x5 20x3 79x24 40x10 80x24 20x40; do
  COLS=${size%x*} ROWS=${size#*x} start "$build/bin/ratemenu"
  wait_for "80x25"
  text=$(screen | tr '\n' ' ' | tr -s ' ')
  grep -qF "now $size" <<<"$text" || fail "at $size the request does not name the size there is: $text"
  tmux resize-window -t "$session" -x 80 -y 25 2>/dev/null || tmux resize-pane -t "$session" -x 80 -y 25
  wait_for "ENTER ONE OF THE SELECTIONS LISTED ABOVE"
  keys z
  wait_for "EXIT=0"
  restart
done
echo "PASS"
