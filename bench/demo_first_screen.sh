#!/usr/bin/env bash
# A new user's first minute, measured: a fresh clone of this repository's
# HEAD, `./demo.sh` as the README gives it, and the seconds until the first
# screen (the main menu) stands in a real terminal (tmux, 80x25), on CORES
# cores (2 by default, all of it held to them with taskset). Then a second
# start in the same clone, which builds nothing. The first screen is kept
# with its colours in FILE when one is given (tmux capture-pane -e).
#
#   bench/demo_first_screen.sh [CORES [FILE]]
#
# The Debian packages demo.sh needs must be installed already: their
# download is not the build's time.
set -euo pipefail
cores=${1:-2}
keep=${2:-}
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
export TMUX_TMPDIR=$scratch
trap 'tmux kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT
git clone -q "$here" "$scratch/autorate"
cpus=0-$((cores - 1))

# first_screen: starts demo.sh in a fresh terminal and gives the seconds
# until the main menu's legend shows.
first_screen() {
  tmux kill-server 2>/dev/null || true
  local t0=$(date +%s%N) ms
  tmux -f /dev/null new-session -d -s demo -x 80 -y 25 \
    "cd '$scratch/autorate' && env TERM=xterm-256color taskset -c $cpus ./demo.sh; sleep 600"
  until tmux capture-pane -t demo -p | grep -q 'ENTER ONE OF THE SELECTIONS LISTED ABOVE'; do
    sleep 0.05
    if [ $(($(date +%s%N) - t0)) -gt 900000000000 ]; then
      tmux capture-pane -t demo -p
      echo "no first screen in 900 s" >&2
      exit 1
    fi
  done
  ms=$((($(date +%s%N) - t0) / 1000000))
  printf '%d.%03d' $((ms / 1000)) $((ms % 1000))
}

first=$(first_screen)
[ -z "$keep" ] || tmux capture-pane -t demo -p -e -N > "$keep"
second=$(first_screen)
printf 'fresh clone, ./demo.sh to the first screen on %d cores: %.1f s\n' "$cores" "$first"
printf 'second start: %.2f s\n' "$second"
