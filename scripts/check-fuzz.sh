#!/usr/bin/env bash
# Part of check.sh --all: the fuzz checks. Every fuzz target (tests/fuzz/) once
# over its seeds and regression inputs, then fuzzed for 20 seconds, several
# side by side; any finding fails the check. Longer runs: scripts/fuzz.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
export FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build/fuzz}
export FUZZ_JOBS=${FUZZ_JOBS:-7}

echo "== fuzz targets (libFuzzer, ASan, UBSan)"
bash scripts/fuzz.sh -b
(cd "$FUZZ_BUILD_DIR" && ctest -R '^fuzz\.' --output-on-failure)
FUZZ_NO_BUILD=1 bash scripts/fuzz.sh 20
