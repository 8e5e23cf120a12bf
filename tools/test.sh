#!/usr/bin/env bash
# Builds and runs the whole test suite of one preset, then sums it up.
# Usage: tools/test.sh [PRESET [CTEST_OPTION...]]   (PRESET: default, debug, sanitize, ci, clang)
# (such as tools/test.sh default -R Packaging)
#
# Of the build it shows the compiler's messages, of ctest each test that did
# not pass, with the whole output of a failure; then how many tests passed,
# failed and were skipped, and why each skipped test was skipped. ctest's full
# log stays in the build folder. The exit status is the build's or ctest's.
set -uo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
kfl14_deps || exit 1
kfl14_check_deps
preset=${1:-default}
(($#)) && shift
. tools/build_steps.sh
tty=0
[[ -t 1 ]] && tty=1

echo "Configuring the $preset preset"
kfl14_configure "$preset" || exit 1
build_dir=$kfl14_build_dir
echo "Building in ${build_dir#"$PWD"/} with ${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)} jobs"
kfl14_build "$preset" || exit

# Passed and skipped tests are counted, not shown; a failed test's line and
# the output ctest prints after it are shown whole.
echo "Running the tests"
results=$(mktemp)
trap 'rm -f "$results"' EXIT
ctest --preset "$preset" "$@" 2>&1 | tee "$results" | awk -v tty=$tty '
    function counter() { if (tty) { printf "\r  %d tests done ", done; fflush() } }
    function show(line) { if (tty) printf "\r                    \r"; print line; fflush() }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
        done++
        failing = 0
        if ($0 ~ / Passed +[0-9.]+ sec$/) { counter(); next }
        if ($0 ~ /\*\*\*Skipped/) { counter(); next }
        failing = 1
        line = $0
        sub(/^ */, "", line)
        if (match(line, /^.* \.+/)) {
            head = substr(line, 1, RLENGTH); tail = substr(line, RLENGTH + 1)
            sub(/ \.+$/, "", head); sub(/^\**/, "", tail); sub(/^ */, "", tail)
            line = head "  " tail
        }
        show(line)
        counter()
        next
    }
    /^ *Start +[0-9]+: |^[0-9]+% tests passed/ { failing = 0; next }
    failing { show($0); next }
    /^Test project |^Internal ctest changing|^Total Test time|^Errors while running CTest|^$/ { next }
    /^Label Time Summary:$|^[^ ]+ += +[0-9.]+ sec\*proc / { next }
    /^The following tests (did not run|FAILED):/ { listing = 1; next }
    listing && /^\t/ { next }
    { listing = 0; show($0) }
    END { if (tty) printf "\r                    \r" }'
status=$?

# The reason of each skip: a GoogleTest skip prints it between "Skipped" and
# "[  SKIPPED ]"; a script that skips (exit 77) prints it as its output.
log=$build_dir/Testing/Temporary/LastTest.log
awk -v log_file="$log" -v shown="${log#"$PWD"/}" '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
        total++
        number = $0; sub(/^ *[0-9]+\/[0-9]+ Test +#/, "", number); sub(/:.*/, "", number)
        if ($0 ~ / Passed +[0-9.]+ sec$/) passed++
        else if ($0 ~ /\*\*\*Skipped/) { skipped++; skip[number] = 1 }
        else { failed++; fail[number] = 1 }
    }
    /^Total Test time \(real\) = / { seconds = $NF == "sec" ? $(NF - 1) : $NF }
    END {
        while ((getline line < log_file) > 0) {
            if (line ~ /^[0-9]+\/[0-9]+ Testing: /) {
                number = line; sub(/\/.*/, "", number)
                name[number] = line; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name[number])
                output = 0; reason[number] = ""; gtest = 0; in_skip = 0
            } else if (line ~ /^Output:$/) output = 1
            else if (line ~ /^<end of output>$/) output = 0
            else if (output && (number in skip) && line !~ /^-+$/) {
                if (line ~ /: Skipped$/) { gtest = 1; in_skip = 1; reason[number] = ""; continue }
                if (line ~ /^\[  SKIPPED \]/) in_skip = 0
                else if ((gtest && in_skip) || (!gtest && line != "")) reason[number] = reason[number] (reason[number] == "" ? "" : " ") line
            }
        }
        printf "1\t\n1\t%d tests%s: %d passed, %d failed, %d skipped\n", total, seconds == "" ? "" : " in " seconds " s", passed, failed, skipped
        for (n in skip) printf "2\t  skipped %s: %s\n", name[n], reason[n] == "" ? "(it gives no reason)" : reason[n]
        for (n in fail) printf "3\t  FAILED  %s (its output is above)\n", name[n]
        printf "4\tFull log: %s\n", shown
    }' "$results" | LC_ALL=C sort -t "$(printf '\t')" -k1,1n -k2 | cut -f2-
exit "$status"
