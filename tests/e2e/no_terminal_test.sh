#!/usr/bin/env bash
# The programs started without a terminal: standard input from /dev/null, a
# file or a pipe, or standard output into a file. Each says on standard
# error that it needs one, writes nothing to standard output, and ends with
# the status its help and manual page give; vehcodes' commands still work.
set -u
build=${1:?build directory}
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for name in ratemenu vehcodes quotecnv; do
  bin=$build/bin/$name
  want="$name: needs a terminal (standard input and output must be a terminal)"
  for how in "</dev/null" "<$work/in.txt" "pipe" ">out-file"; do
    printf 'Y' > in.txt
    rm -f out.txt out-file err.txt
    case $how in
      pipe) printf 'Y' | timeout 10 "$bin" >out.txt 2>err.txt; rc=$? ;;
      ">out-file") timeout 10 script -qec "$bin >out-file 2>err.txt" /dev/null >/dev/null; rc=$?
                   cp out-file out.txt ;;
      *) eval timeout 10 '"$bin"' "$how" '>out.txt 2>err.txt'; rc=$? ;;
    esac
    [ $rc -eq 69 ] || fail "$name $how: exit status $rc, not 69"
    [ ! -s out.txt ] || fail "$name $how: wrote to standard output: $(head -c 200 out.txt | od -c | head -3)"
    [ "$(cat err.txt)" = "$want" ] || fail "$name $how: standard error said: $(cat err.txt)"
  done
  "$bin" --help | grep -qE '^  69 +started without a terminal$' || fail "$name --help does not give status 69"
done

# The commands need no terminal.
"$build/bin/vehcodes" --check </dev/null >check.txt 2>&1
rc=$?
[ $rc -ne 69 ] || fail "vehcodes --check refused to run without a terminal"
grep -q "needs a terminal" check.txt && fail "vehcodes --check asked for a terminal"
echo "PASS"
