#!/usr/bin/env bash
# Builds the three programs and the demo maker, makes the demo directory
# from invented data if it is missing, and starts ratemenu in it. The tests
# and benchmarks are check.sh's: the demo builds only what it starts.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
echo "demo.sh: building ratemenu, vehcodes, quotecnv and makedemo in build/release"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target ratemenu vehcodes quotecnv makedemo
demo=${AUTORATE_DEMO_DIR:-$PWD/build/demo}
if [ ! -e "$demo/TERRAUTO.AUT" ]; then
  mkdir -p "$demo"
  build/release/demo/makedemo "$demo"
fi
echo "demo.sh: starting ratemenu in $demo"
cd "$demo"
exec "$OLDPWD/build/release/bin/ratemenu"
