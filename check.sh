#!/usr/bin/env bash
# Builds the package and passes the tests: once as it ships, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, and once as a Release
# build, each with warnings as errors (the project's own check; a default
# build leaves warnings as warnings).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
jobs=$(nproc)
for variant in release asan optimized; do
  dir=build/$variant
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ "$variant" = asan ] && flags=(-DCMAKE_BUILD_TYPE=Debug -DAUTORATE_SANITIZE=ON -DAUTORATE_BENCH=OFF)
  [ "$variant" = optimized ] && flags=(-DCMAKE_BUILD_TYPE=Release -DAUTORATE_BENCH=OFF)
  cmake -S . -B "$dir" -G Ninja "${flags[@]}" -DAUTORATE_WERROR=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests ($variant)"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
bash scripts/check-package.sh
bash scripts/check-fuzz.sh
