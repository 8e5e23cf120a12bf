#!/usr/bin/env bash
# Builds the optimised preset and runs the benchmark: every command on
# simulated benches, both chip families, SPP and EPP, with the accesses
# against the protocol's and the timings, then the cost model of the real
# backends (raw I/O and ppdev over the kernel's models, per port chip).
# Options go to kfl14-benchmark (--reps N, --work DIR, --keep, --verbose,
# --program-busy-reads N, --erase-busy-reads N, --no-real-ports). Exit
# status 1 when a target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
kfl14_deps
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target kfl14-benchmark >/dev/null
exec build/bin/kfl14-benchmark "$@"
