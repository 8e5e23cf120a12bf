#!/usr/bin/env bash
# Every manual page passes mandoc's checks: no error, no warning, no style
# remark. Exits 77 (skipped) where mandoc is missing.
# Usage: man_lint_test.sh MAN_DIR
command -v mandoc >/dev/null || { echo "mandoc is not installed: apt-get install mandoc"; exit 77; }
report=$(mandoc -T lint "$1"/*.1 2>&1)
if [[ -n $report ]]; then
    echo "$report"
    echo "FAILED: mandoc -T lint reports the lines above"
    exit 1
fi
echo "every manual page passes mandoc -T lint"
