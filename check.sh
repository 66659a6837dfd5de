#!/usr/bin/env bash
# The project's checks, two ways.
#
#   ./check.sh         the quick check: one build (GCC, Debug, warnings as
#                      errors, no benchmarks) and the whole test suite in it,
#                      in build/gcc-debug; a few minutes
#   ./check.sh --all   the release gate: the package built and tested in
#                      every build it supports, then the package and fuzz
#                      checks
#
# The matrix of --all: GCC and Clang in each CMake build type with
# warnings as errors (the project's own check; a default build leaves
# warnings as warnings), GCC under AddressSanitizer and
# UndefinedBehaviorSanitizer, and GCC as a Debian packager builds it:
# dpkg-buildflags with hardening=+all, CPPFLAGS included, no -Werror, but a
# warning it prints fails the cell. Each cell is configured, built and
# tested under a heading of its own ("== gcc Release: build"); a table of
# results and times ends the matrix. Cells run one after another: the
# terminal tests of two cells at once would share the machine's tmux
# timing, and one cell's build already uses every core.
#
# The quick check's cell is the matrix's gcc Debug cell, in the same
# directory, so that --all afterwards builds it no further.
set -euo pipefail
cd "$(dirname "$0")"
all=0
case "${1:-}" in
  --all) all=1 ;;
  "") ;;
  *) echo "usage: ./check.sh [--all]" >&2; exit 2 ;;
esac
started=$SECONDS
bash scripts/install-deps.sh
jobs=$(nproc)
gcc=$(command -v g++)
clang=$(command -v clang++)
echo "== compilers: $("$gcc" --version | head -1); $("$clang" --version | head -1)"

mmss() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

summary=()
failed=0

# cell NAME DIR CMAKE-ARGUMENTS...: configure, build and test one build.
cell() {
  local name=$1 dir=$2
  shift 2
  local result=passed build_time=- test_time=- skipped=- t0 log=$dir/check.log
  echo "== $name: build"
  t0=$SECONDS
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    result="configure failed"
  else
    # The packager's cell builds from scratch: without -Werror a warned-of
    # object is built, and a second run would not show its warning again.
    local clean=()
    [[ $name == *dpkg-buildflags* ]] && clean=(--clean-first)
    if ! cmake --build "$dir" -j "$jobs" "${clean[@]}" 2>&1 | tee "$log"; then
      result="build failed"
    else
      local warnings
      warnings=$(grep -c 'warning:' "$log" || true)
      [ "$warnings" -eq 0 ] || result="$warnings warnings"
    fi
  fi
  build_time=$(mmss $((SECONDS - t0)))
  if [ "$result" = passed ]; then
    echo "== $name: tests"
    t0=$SECONDS
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" 2>&1 | tee "$dir/tests.log" || result="tests failed"
    test_time=$(mmss $((SECONDS - t0)))
    skipped=$(grep -c '\*\*\*Skipped\|\*\*\*Not Run' "$dir/tests.log" || true)
  fi
  [ "$result" = passed ] || failed=$((failed + 1))
  summary+=("$(printf '%-28s %-18s %6s %6s %8s' "$name" "$result" "$build_time" "$test_time" "$skipped")")
}

werror=(-DAUTORATE_WERROR=ON)
if [ "$all" -eq 0 ]; then
  cell "gcc Debug" build/gcc-debug -DCMAKE_CXX_COMPILER="$gcc" -DCMAKE_BUILD_TYPE=Debug \
    -DAUTORATE_BENCH=OFF -DAUTORATE_SANITIZE=OFF "${werror[@]}"
  echo "== summary"
  printf '%-28s %-18s %6s %6s %8s\n' cell result build tests skipped
  printf '%s\n' "${summary[@]}"
  echo "check.sh time $(mmss $((SECONDS - started)))"
  [ "$failed" -eq 0 ] || exit 1
  exit 0
fi

for compiler in gcc clang; do
  cxx=$gcc
  [ "$compiler" = clang ] && cxx=$clang
  for type in Debug RelWithDebInfo Release MinSizeRel; do
    dir=build/$compiler-${type,,}
    # build/release is the README's and demo.sh's build: GCC as it ships.
    [ "$compiler/$type" = gcc/RelWithDebInfo ] && dir=build/release
    # The benchmarks are measured optimised with symbols; elsewhere they
    # would only cost build time.
    bench=OFF
    [ "$type" = RelWithDebInfo ] && bench=ON
    cell "$compiler $type" "$dir" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE="$type" \
      -DAUTORATE_BENCH=$bench -DAUTORATE_SANITIZE=OFF "${werror[@]}"
  done
done

cell "gcc Debug ASan+UBSan" build/asan -DCMAKE_CXX_COMPILER="$gcc" -DCMAKE_BUILD_TYPE=Debug \
  -DAUTORATE_SANITIZE=ON -DAUTORATE_BENCH=OFF "${werror[@]}"

# As debhelper builds it: build type None, so that only the distribution's
# flags apply. The project is C++ only, so CFLAGS have nothing to reach.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
ldflags=$(dpkg-buildflags --get LDFLAGS)
cell "gcc dpkg-buildflags" build/buildflags -DCMAKE_CXX_COMPILER="$gcc" -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DAUTORATE_BENCH=OFF -DAUTORATE_SANITIZE=OFF -DAUTORATE_WERROR=OFF
unset DEB_BUILD_MAINT_OPTIONS

echo "== summary"
printf '%-28s %-18s %6s %6s %8s\n' cell result build tests skipped
printf '%s\n' "${summary[@]}"
echo "matrix time $(mmss $((SECONDS - started))), $failed of ${#summary[@]} cells failed"
[ "$failed" -eq 0 ] || exit 1
# The package is packed from the dpkg-buildflags cell's build, which has
# been built and tested under the distribution's flags.
AUTORATE_PACKAGE_BUILD=build/buildflags bash scripts/check-package.sh
bash scripts/check-fuzz.sh
echo "check.sh time $(mmss $((SECONDS - started)))"
