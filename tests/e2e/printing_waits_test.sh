#!/usr/bin/env bash
# The waits of printing, in a real terminal: a printing command that takes
# nothing for a while is shown as such and the job goes on by itself when
# it takes again, with no key; Esc gives up a command that takes nothing;
# and Esc gives up the wait for another station's job, while that station
# (a second vehcodes, in a second window) holds the printer.
set -u
source "$(dirname "$0")/lib.sh" "$1"

[ -x "$build/bin/vehcodes" ] || fail "no vehcodes in $build/bin"
menu="ENTER ONE OF THE SELECTIONS LISTED ABOVE"
not_taking="PRINTER IS NOT TAKING DATA - WAITING FOR IT, PRESS Esc TO ABORT"
queued="PRINTER IS IN USE BY ANOTHER STATION - WAITING FOR IT, PRESS Esc TO ABORT"

# Many models, so that a job fills a pipe several times over.
{
  echo "manufacturer,model,1975,1976,1977,1978,1979,1980,1981,1982,1983,1984,1985,1986,1987,1988,1989,1990,1991,1992,1993,1994"
  for i in $(seq -w 1 1500); do echo "FORD,MODEL $i,,,,,,,,,,,,,,,,,,,,2"; done
} > "$work/models.csv"
"$build/bin/vehcodes" -C "$work" --import "$work/models.csv" >/dev/null || fail "import"
rm "$work/models.csv"

mkdir -p "$work/config/autorate" "$work/none"
# The line shows after a fifth of a second of nothing taken, not 1.5 s.
settings() { printf '[printers]\nLPT1 = %s\npatience = 200\n' "$1" > "$work/config/autorate/autorate.ini"; }
vehcodes="XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/none $build/bin/vehcodes"

# print_ford [TARGET]: selection F for FORD alone, in the window TARGET,
# the names typed once the screen asks for them.
print_ford() {
  local target=${1:-$session} deadline=$((SECONDS + 10))
  tmux send-keys -t "$target" F
  until tmux capture-pane -t "$target" -p | grep -qF "ENTER FIRST MANUFACTURER TO PRINT"; do
    [ $SECONDS -lt $deadline ] || fail "no printing screen in $target"
    sleep 0.05
  done
  tmux send-keys -t "$target" FORD Enter FORD Enter
}

# A command that reads only once it is let go (a line on the named pipe
# GO, sent once the line shows): the line shows, then goes with no key,
# and the whole job is printed.
mkfifo "$work/GO"
settings "command:sh -c 'read go < GO; cat > JOB.OUT'"
start "$vehcodes"
wait_for "$menu"
print_ford
wait_for "$not_taking"
exec 4<>"$work/GO"
echo go >&4
wait_gone "$not_taking"
wait_for "$menu"
exec 4<&-
screen | grep -qF "NOT PRINTED" && fail "a message after a job that went on"
keys Z
wait_for "EXIT=0"
grep -qa "MODEL 1500" "$work/JOB.OUT" || fail "the job is not whole: $(wc -c < "$work/JOB.OUT") bytes"
[ "$(tail -c 3 "$work/JOB.OUT" | od -An -c | tr -d ' ')" = '\f\r\n' ] || fail "the job's end is missing"
restart

# A command that never reads: Esc gives it up, and the menu is back.
# (a time of this run's own, so that no other run's command is taken for it)
never="sleep 29.$$"
settings "command:$never"
start "$vehcodes"
wait_for "$menu"
print_ford
wait_for "$not_taking"
keys Escape
wait_gone "$not_taking" 5
wait_for "$menu"
pgrep -f "^$never\$" >/dev/null && fail "the command still runs after Esc"
keys Z
wait_for "EXIT=0"
restart

# Two stations on one printer: the first holds it (a device that takes
# nothing: a named pipe no one reads), the second waits for it and is
# given up with Esc; then the first is given up as well.
mkfifo "$work/PRINTER"
exec 3<>"$work/PRINTER"
settings "device:PRINTER"
start "$vehcodes"
wait_for "$menu"
print_ford
wait_for "$not_taking"
tmux new-window -d -t "$session" -n two \
  "cd '$work' && env TERM=xterm-256color $vehcodes; echo \"EXIT=\$?\"; sleep 600"
two() { tmux capture-pane -t "$session:two" -p; }
wait_two() {
  local deadline=$((SECONDS + 10))
  until two | grep -qF -- "$1"; do
    [ $SECONDS -lt $deadline ] || { two; fail "the second station never showed: $1"; }
    sleep 0.1
  done
}
wait_two "$menu"
print_ford "$session:two"
wait_two "$queued"
tmux send-keys -t "$session:two" Escape
wait_two "$menu"
two | grep -qF "$queued" && fail "the second station's wait stayed after Esc"
tmux send-keys -t "$session:two" Z
wait_two "EXIT=0"
screen | grep -qF "$not_taking" || fail "the first station's wait is over, it should not be"
keys Escape
wait_gone "$not_taking" 5
wait_for "$menu"
keys Z
wait_for "EXIT=0"
exec 3<&-
echo "PASS"
