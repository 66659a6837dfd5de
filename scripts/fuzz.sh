#!/usr/bin/env bash
# The fuzz targets of tests/fuzz/, built with Clang in build/fuzz and run
# for as long as asked.
#
#   scripts/fuzz.sh [LIMIT] [TARGET...] [-- LIBFUZZER-FLAGS...]
#   scripts/fuzz.sh -b           (build only)
#
# LIMIT is seconds per target (default 600) or -runs=N (executions per
# target); with both, -runs=N and -max_total_time=S after the --, whichever
# comes first ends a target. No TARGET: all of them (`scripts/fuzz.sh -l`
# lists them). Targets run side by side, FUZZ_JOBS at a time (default: half
# the processors).
#
# New corpus entries go to build/fuzz/corpus/TARGET, never into the
# repository; the seeds in tests/fuzz/corpus/TARGET are read, not written.
# A finding is saved in build/fuzz/findings/TARGET/ and makes the script
# fail; each target's log is build/fuzz/logs/TARGET.log. To keep a finding
# as a regression input, copy it into tests/fuzz/corpus/TARGET/ as
# regress-WHAT once it is mended.
#
# FUZZ_BUILD_DIR names another build directory (configured here when
# missing); FUZZ_NO_BUILD=1 uses the targets as they are built there.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=${FUZZ_BUILD_DIR:-build/fuzz}
case $build in /*) ;; *) build=$top/$build ;; esac
jobs=${FUZZ_JOBS:-$(( ($(nproc) + 1) / 2 ))}

targets_of() {
  sed -n '/^set(AUTORATE_FUZZ_TARGETS/,/)/p' tests/fuzz/CMakeLists.txt |
    sed 's/set(AUTORATE_FUZZ_TARGETS//; s/)//' | tr -s ' \n' '\n' | sed '/^$/d'
}
all=$(targets_of)

limit=600
build_only=0
targets=()
extra=()
while (($#)); do
  case $1 in
    -l|--list) echo "$all"; exit 0 ;;
    -b|--build) build_only=1 ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    --) shift; extra=("$@"); break ;;
    -runs=*) limit=$1 ;;
    [0-9]*) limit=$1 ;;
    *) grep -qx -- "$1" <<<"$all" || { echo "fuzz.sh: no target $1 (-l lists them)" >&2; exit 2; }
       targets+=("$1") ;;
  esac
  shift
done
((${#targets[@]})) || mapfile -t targets <<<"$all"
case $limit in
  -runs=*) limits=("$limit") ;;
  *) limits=("-max_total_time=$limit") ;;
esac

if [[ ${FUZZ_NO_BUILD:-} != 1 ]]; then
  command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed (scripts/install-deps.sh)" >&2; exit 2; }
  if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DAUTORATE_SANITIZE=ON -DAUTORATE_FUZZ=ON -DAUTORATE_BENCH=OFF >/dev/null
  fi
  cmake --build "$build" --target fuzz >/dev/null
fi
((build_only)) && exit 0

# One target: its own corpus, findings and log; the summary line at its end.
run_one() {
  local name=$1 work=$build/corpus/$1 found=$build/findings/$1 log=$build/logs/$1.log
  mkdir -p "$work" "$found" "$build/logs"
  local start=$SECONDS status=0
  "$build/fuzzers/fuzz_$name" "${limits[@]}" -print_final_stats=1 -artifact_prefix="$found/" \
    "${extra[@]}" "$work" "$top/tests/fuzz/corpus/$name" >"$log" 2>&1 || status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  printf '%-17s %12s executions %6ss %s\n' "$name" "${runs:-?}" $((SECONDS - start)) \
    "$( ((status == 0)) && echo ok || echo "FINDING (status $status, see $log)")" >"$build/logs/$name.summary"
  return $status
}

echo "fuzzing ${targets[*]} (${limits[*]} ${extra[*]}), $jobs at a time; logs in $build/logs"
failed=0
running=0
for name in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_one "$name" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
for name in "${targets[@]}"; do cat "$build/logs/$name.summary"; done
if ((failed)); then
  echo "fuzz.sh: findings in $build/findings/" >&2
  exit 1
fi
