# Helpers for the end-to-end tests: a program in a detached tmux session of
# 80x25, keys sent, the screen read back.
#
# Each test sources this file with the build directory as $1.

build=${1:?build directory}
# A tool a test needs and cannot find skips the test, except where the
# run says every test must run (CI sets AUTORATE_REQUIRE_TOOLS): there it fails.
need_tool() {
  command -v "$1" >/dev/null && return 0
  echo "$1 not installed${2:+ ($2)}"
  [ -n "${AUTORATE_REQUIRE_TOOLS:-}" ] && exit 1
  exit 77
}
need_tool tmux
# The terminal tmux gives a program is UTF-8 whatever locale the run has:
# the programs are told so too, unless a test names a locale of its own.
export LC_ALL=C.UTF-8
export TMUX_TMPDIR=$(mktemp -d)
session=e2e$$
work=$(mktemp -d)
cleanup() {
  tmux kill-server 2>/dev/null || true
  rm -rf "$work" "$TMUX_TMPDIR"
}
trap cleanup EXIT

# start COMMAND...: run it in a fresh 80x25 session inside $work. The
# shell's own standard error is shut while the program runs, the program's
# kept (on fd 3 to it, a redirection of COMMAND's still winning): bash tells
# of a program that a signal ended with a line naming the whole command,
# which wraps over as many rows as its paths and its process number take,
# so that what the program left above it would move by chance. The shell is
# bash whatever the user's: dash writes its own line into a file that
# COMMAND sends its standard error to.
start() {
  SHELL=$BASH tmux -f /dev/null new-session -d -s "$session" -x "${COLS:-80}" -y "${ROWS:-25}" \
    "cd '$work' && { env 2>&3 3>&- TERM=${TERM_NAME:-xterm-256color} $* ; } 3>&2 2>/dev/null; echo \"EXIT=\$?\"; stty -a | tr ' ' '\n' | grep -E '^-?(icanon|echo)$' | tr '\n' ' '; echo; sleep 600"
  tmux set-option -t "$session" -g status off >/dev/null 2>&1 || true
}

# restart: a fresh terminal for the next case, once the old server and its
# programs are gone, in a tmux directory of its own.
restart() {
  local server
  server=$(tmux display-message -p '#{pid}' 2>/dev/null)
  tmux kill-server 2>/dev/null || true
  # Gone, or a zombie that nobody reaps in a container: done either way.
  while [ -n "$server" ] && ps -o stat= -p "$server" | grep -qv '^Z'; do sleep 0.05; done
  # The same directory, emptied: a restart inside $(...) must not leave a new
  # one that the cleanup of the test's own shell never hears of.
  rm -rf "${TMUX_TMPDIR:?}"/* "$TMUX_TMPDIR"/.[!.]* 2>/dev/null || true
}

screen() { tmux capture-pane -t "$session" -p; }
screen_colours() { tmux capture-pane -t "$session" -p -e; }
keys() { tmux send-keys -t "$session" "$@"; }
hexkeys() { tmux send-keys -t "$session" -H "$@"; }

# wait_until GREP-FLAG PATTERN [SECONDS]: poll the screen until it matches.
wait_until() {
  local deadline=$((SECONDS + ${3:-10}))
  while [ $SECONDS -lt $deadline ]; do
    screen | grep -q "$1" -- "$2" && return 0
    sleep 0.1
  done
  echo "FAIL: timed out waiting for: $2"
  screen
  exit 1
}

# wait_for TEXT [SECONDS]: the text shows. wait_re REGEX [SECONDS]: an
# extended regular expression matches.
wait_for() { wait_until -F "$@"; }
wait_re() { wait_until -E "$@"; }

# wait_gone TEXT [SECONDS]: the text leaves the screen.
wait_gone() {
  local deadline=$((SECONDS + ${2:-10}))
  while [ $SECONDS -lt $deadline ]; do
    screen | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  fail "still showing: $1"
}

# expect_key WANT KEYS...: for the key echo program (tests/keyecho): send
# the keys, and the next key it shows is WANT ("130", "0 72"); the keys are
# counted in key_count, which a fresh keyecho starts again at 0.
key_count=0
expect_key() {
  local want=$1; shift
  key_count=$((key_count + 1))
  "$@"
  wait_re "^$key_count KEY $want *$" 5
}

fail() { echo "FAIL: $*"; screen; exit 1; }

