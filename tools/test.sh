#!/usr/bin/env bash
# Builds and runs the whole test suite. Usage: tools/test.sh [default|debug|sanitize]
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
kfl14_deps
preset=${1:-default}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset"
