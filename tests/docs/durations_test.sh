#!/usr/bin/env bash
# docs/durations.md is what kfl14-benchmark --durations writes from the cost
# model: the one place the jobs' durations are stated.
# Usage: durations_test.sh SOURCE_DIR BIN_DIR
source_dir=$1
bin_dir=$2
# A full disk (or an unusable TMPDIR) must stop the test, never make it
# work at the file system's root. A runaway program writes at most 1 GiB.
work=$(mktemp -d) && [ -d "$work" ] || { echo "mktemp -d failed: no scratch folder"; exit 1; }
ulimit -f 1048576 2>/dev/null
trap 'rm -rf "$work"' EXIT
"$bin_dir/kfl14-benchmark" --durations --work "$work" > "$work/durations.md" || {
    echo "FAILED: kfl14-benchmark --durations ended with status $?"
    exit 1
}
if ! diff -u "$source_dir/docs/durations.md" "$work/durations.md"; then
    echo "FAILED: docs/durations.md is not what the cost model gives (above); write it again with"
    echo "  build/bin/kfl14-benchmark --durations > docs/durations.md"
    exit 1
fi
echo "docs/durations.md is the cost model's"
