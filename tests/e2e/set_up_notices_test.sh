#!/usr/bin/env bash
# Settings and set-up files that are not regular files, in a real terminal:
# each program starts at once without them, says so in a box over its first
# screen (the menu programs), and says it again on a line of its own below
# the last screen, where it is still in view after the program has ended;
# on standard error too when that is redirected, once.
set -u
source "$(dirname "$0")/lib.sh" "$1"

# Wide enough that the sentences below the screen stay on one line each.
export COLS=200 ROWS=30
menu="ENTER ONE OF THE SELECTIONS LISTED ABOVE"

# expect_line TEXT: the program ended with status 0 and TEXT is a whole line,
# once, above the shell's "EXIT=" line and below the 80x25 screen.
expect_line() {
  wait_for "EXIT=0"
  local shown at exit_row
  shown=$(screen)
  exit_row=$(grep -n "^EXIT=" <<<"$shown" | tail -1 | cut -d: -f1)
  [ "$(grep -cF -- "$1" <<<"$shown")" -eq 1 ] || fail "not once on the screen: $1"
  at=$(grep -nxF -- "$1" <<<"$shown" | cut -d: -f1)
  [ -n "$at" ] || fail "not on a line of its own: $1"
  [ "$at" -gt 25 ] && [ "$at" -lt "$exit_row" ] || fail "on row $at, not below the screen: $1"
}

: > "$work/SYMBOLS.AUT"
dos_work="C:$(tr / '\\' <<<"$work")"
planted() {
  rm -rf "$1"
  case $2 in
    pipe) mkfifo "$1" ;;
    directory) mkdir "$1" ;;
    device) ln -s /dev/zero "$1" ;;
  esac
}

for kind in pipe directory device; do
  for name in ratemenu vehcodes; do
    # The colour file: the program runs in the default colours.
    planted "$work/SCREEN.AUT" "$kind"
    start "$build/bin/$name 2>$work/err.txt"
    wait_for "COLOURS NOT READ: "
    wait_for "SCREEN.AUT is not a regular file"
    wait_for "press any key to continue"
    keys Space
    wait_for "$menu"
    screen | grep -qF "NOT READ" && fail "$name: the box stayed after a key"
    keys Z
    line="$name: $dos_work\\SCREEN.AUT is not a regular file; the default colours are used"
    expect_line "$line"
    [ "$(cat "$work/err.txt")" = "$line" ] || fail "$name $kind standard error: $(cat "$work/err.txt")"
    rm -rf "$work/SCREEN.AUT"
    restart

    # The directory file.
    planted "$work/STORAGE.AUT" "$kind"
    start "$build/bin/$name"
    wait_for "DIRECTORIES NOT READ: STORAGE.AUT is not a regular file"
    keys Enter
    wait_for "$menu"
    keys Z
    expect_line "$name: STORAGE.AUT is not a regular file; the start directory serves as the storage and set-up directories"
    rm -rf "$work/STORAGE.AUT"
    restart
  done
done

# A notice and a fatal report: both below the screen, the report last, on
# the line below the notice.
planted "$work/STORAGE.AUT" pipe
printf '\007\000\000\017\160\000\017\160' > "$work/SCREEN.AUT"
start "$build/bin/ratemenu"
wait_for "EXIT=100"
shown=$(screen)
notice=$(grep -nxF "ratemenu: STORAGE.AUT is not a regular file; the start directory serves as the storage and set-up directories" <<<"$shown" | cut -d: -f1)
report=$(grep -nxF "Runtime error 100 at InitDisplay." <<<"$shown" | cut -d: -f1)
[ -n "$notice" ] && [ -n "$report" ] && [ "$report" -eq $((notice + 1)) ] || fail "the notice and the report are not one below the other"
rm -rf "$work/STORAGE.AUT" "$work/SCREEN.AUT"
restart

# A set-up directory named in the shared STORAGE.AUT may hold escape
# sequences; below the screen and on standard error they go out as "?", so
# that nobody's terminal obeys them.
setup=$'X\e]0;PWNED\a'
mkdir -p "$work/$setup/SCREEN.AUT"
{ printf '\001.' ; head -c 63 /dev/zero; printf '\013%s' "$setup"; head -c 53 /dev/zero; } > "$work/STORAGE.AUT"
start "$build/bin/ratemenu 2>$work/err.txt"
wait_for "COLOURS NOT READ: "
keys Space
wait_for "$menu"
keys Z
wait_for "EXIT=0"
grep -q $'\e' "$work/err.txt" && fail "an escape sequence reached standard error"
grep -qF 'X?]0;PWNED?' "$work/err.txt" || fail "the directory's name not shown with its controls as ?: $(cat -v "$work/err.txt")"
screen | grep -qF 'X?]0;PWNED?' || fail "the line below the screen does not show the controls as ?"
rm -rf "$work/$setup" "$work/STORAGE.AUT"
restart

# The settings file: said on standard error at once, which the first screen
# paints over, so told over the screen and below the last one as well; with
# standard error redirected it is there once.
mkdir -p "$work/config/autorate" "$work/none"
planted "$work/config/autorate/autorate.ini" pipe
env="XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/none"
ini=$work/config/autorate/autorate.ini
for name in ratemenu vehcodes; do
  start "$env $build/bin/$name"
  wait_for "SETTINGS NOT READ: "
  keys Space
  wait_for "$menu"
  keys Z
  expect_line "$name: $ini is not a regular file; its settings are not read"
  restart
done
# The converter has no boxes: below its last screen.
start "$env $build/bin/quotecnv 2>$work/err.txt"
wait_for "DO YOU WISH TO CONTINUE"
keys N
expect_line "quotecnv: $ini is not a regular file; its settings are not read"
[ "$(cat "$work/err.txt")" = "quotecnv: $ini is not a regular file; its settings are not read" ] ||
  fail "quotecnv standard error: $(cat "$work/err.txt")"
echo "PASS"
