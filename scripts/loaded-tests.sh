#!/usr/bin/env bash
# The tests on a loaded machine: ROUNDS runs of ctest in BUILD while as many
# busy processes as it has cores keep every core taken, all of it held to
# the first CORES cores (the machine's own count by default; or the cores
# AUTORATE_LOAD_CPUS names, as taskset takes them: "8-9"), ctest with as
# many jobs as cores, as check.sh runs it. Further arguments go to ctest (a
# -R to pick tests). Each round's failures are named; the last line counts
# them. A test that fails here by chance fails a CI run some day.
#
#   scripts/loaded-tests.sh BUILD [ROUNDS [CORES [CTEST-ARGUMENTS...]]]
set -uo pipefail
build=${1:?build directory}
rounds=${2:-10}
cores=${3:-$(nproc)}
shift $(($# < 3 ? $# : 3))
cpus=${AUTORATE_LOAD_CPUS:-0-$((cores - 1))}
logs=$(mktemp -d)
busy=()
for _ in $(seq "$cores"); do
  taskset -c "$cpus" bash -c 'while :; do :; done' &
  busy+=($!)
done
trap 'kill "${busy[@]}" 2>/dev/null; rm -rf "$logs"' EXIT
failures=0
started=$SECONDS
for round in $(seq "$rounds"); do
  log=$logs/round$round.log
  taskset -c "$cpus" ctest --test-dir "$build" -j "$cores" --output-on-failure "$@" >"$log" 2>&1
  failed=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$log" | tr '\n' ' ')
  tests=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log")
  if [ -n "$failed" ]; then
    failures=$((failures + $(wc -w <<<"$failed")))
    echo "round $round: $tests tests, failed: $failed"
    # What a failed test said, for the record.
    awk '/^[0-9]+\/[0-9]+ Test +#[0-9]+: .*\*\*\*(Failed|Timeout|Exception)/ { p = 1 }
         /^[0-9]+\/[0-9]+ Test +#[0-9]+: .* Passed/ { p = 0 } p' "$log" | head -40
  else
    echo "round $round: $tests tests, all passed"
  fi
done
echo "$rounds rounds on $cores cores under $cores busy processes, $((SECONDS - started)) s: $failures failures"
[ "$failures" -eq 0 ]
