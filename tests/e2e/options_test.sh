#!/usr/bin/env bash
# The GNU options of the three programs: --help and --version (also
# abbreviated), a write error on standard output, and the refusal of
# anything else, before the terminal is touched.
set -u
build=${1:?build directory}
fail() { echo "FAIL: $*"; exit 1; }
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
  err=$("$bin" extra 2>&1 </dev/null) && fail "$name accepted an operand"
  grep -q "extra operand 'extra'" <<<"$err" || fail "$name operand message: $err"
  err=$("$bin" --bogus 2>&1 </dev/null) && fail "$name accepted --bogus"
  grep -q "unrecognized option '--bogus'" <<<"$err" || fail "$name option message: $err"
  err=$("$bin" -xy 2>&1 </dev/null) && fail "$name accepted -xy"
  grep -q "invalid option -- 'x'" <<<"$err" || fail "$name short option message: $err"
done
# Started with standard input closed there are no keys to wait for: the
# program ends instead of waiting on itself.
timeout 10 "$build/bin/ratemenu" <&- >/dev/null 2>&1
rc=$?
[ $rc -ne 124 ] || fail "ratemenu with standard input closed did not end"
echo "PASS"
