#!/usr/bin/env bash
# The GNU options of the three programs: --help and --version (also
# abbreviated), a write error on standard output, and the refusal of
# anything else, before the terminal is touched, with status 2 and the hint.
set -u
build=${1:?build directory}
fail() { echo "FAIL: $*"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for p in bin/ratemenu bin/vehcodes bin/quotecnv; do
  name=$(basename "$p")
  bin=$build/$p
  out=$("$bin" --vers) || fail "$name --vers exited with $?"
  head -1 <<<"$out" | grep -qE "^$name \(autorate\) [0-9.]+$" || fail "$name --vers said: $out"
  grep -q "NO WARRANTY" <<<"$out" || fail "$name --version has no warranty line"
  help=$("$bin" --help) || fail "$name --help exited with $?"
  grep -q "^Usage: $name \[OPTION\]$" <<<"$help" || fail "$name --help usage line"
  awk 'length > 79 { bad = 1 } END { exit bad }' <<<"$help" || fail "$name --help is wider than 79 columns"
  if [ -w /dev/full ]; then
    "$bin" --version >/dev/full 2>/dev/null && fail "$name --version >/dev/full exited 0"
  fi
done
# A command line given wrongly: program, arguments, the line said first.
# Every one exits 2 with the hint to --help and leaves standard output empty.
while IFS='|' read -r name args said; do
  [ -n "$name" ] || continue
  read -ra argv <<<"$args"
  out=$("$build/bin/$name" "${argv[@]}" 2>"$scratch/err" </dev/null)
  rc=$?
  err=$(cat "$scratch/err")
  [ $rc -eq 2 ] || fail "$name $args exited $rc, not 2: $err"
  [ -z "$out" ] || fail "$name $args wrote to standard output: $out"
  [ "$(head -1 <<<"$err")" = "$name: $said" ] || fail "$name $args said: $err"
  [ "$(sed -n 2p <<<"$err")" = "Try '$name --help' for more information." ] || fail "$name $args hint: $err"
done <<'TABLE'
ratemenu|extra|extra operand 'extra'
ratemenu|--bogus|unrecognized option '--bogus'
ratemenu|-xy|invalid option -- 'x'
ratemenu|--help=yes|option '--help' doesn't allow an argument
ratemenu|--vers=1|option '--vers' doesn't allow an argument
ratemenu|--check|unrecognized option '--check'
quotecnv|extra|extra operand 'extra'
quotecnv|--bogus|unrecognized option '--bogus'
quotecnv|-q|invalid option -- 'q'
quotecnv|--version=1|option '--version' doesn't allow an argument
vehcodes|extra|extra operand 'extra'
vehcodes|--bogus|unrecognized option '--bogus'
vehcodes|-xy|invalid option -- 'x'
vehcodes|--import|option '--import' requires an argument
vehcodes|-C|option '-C' requires an argument
vehcodes|--directory|option '--directory' requires an argument
vehcodes|--check --bogus|unrecognized option '--bogus'
vehcodes|--check=yes|option '--check' doesn't allow an argument
vehcodes|--check --repair|one command at a time
vehcodes|--export a.csv --import b.csv|one command at a time
vehcodes|-C /tmp|-C needs a command (--check, --repair, --export, --import, --history, --changes, --restore)
vehcodes|--check extra|extra operand 'extra'
vehcodes|--repair extra|extra operand 'extra'
vehcodes|--export a.csv b.csv|extra operand 'b.csv'
vehcodes|--import a.csv b.csv|extra operand 'b.csv'
vehcodes|--restore|option '--restore' requires an argument
vehcodes|--changes|option '--changes' requires an argument
vehcodes|--history extra|extra operand 'extra'
vehcodes|--restore 1 2|extra operand '2'
vehcodes|--changes 1 2 3|extra operand '3'
vehcodes|--restore x|'x' is not a version number (vehcodes --history lists them)
vehcodes|--history --restore 1|one command at a time
TABLE
# Started with standard input closed there are no keys to wait for: the
# program ends instead of waiting on itself.
timeout 10 "$build/bin/ratemenu" <&- >/dev/null 2>&1
rc=$?
[ $rc -ne 124 ] || fail "ratemenu with standard input closed did not end"
echo "PASS"
