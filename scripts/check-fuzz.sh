#!/usr/bin/env bash
# Part of check.sh: the fuzz checks (filled in as they are built).
set -euo pipefail
cd "$(dirname "$0")/.."
