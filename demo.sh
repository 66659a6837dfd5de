#!/usr/bin/env bash
# Builds the package, makes the demo directory from invented data if it is
# missing, and starts ratemenu in it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the demo starts: the tests and benchmarks are check.sh's.
cmake --build build/release -j "$(nproc)" --target ratemenu vehcodes quotecnv makedemo
demo=${AUTORATE_DEMO_DIR:-$PWD/build/demo}
if [ ! -e "$demo/TERRAUTO.AUT" ]; then
  mkdir -p "$demo"
  build/release/demo/makedemo "$demo"
fi
cd "$demo"
exec "$OLDPWD/build/release/bin/ratemenu"
