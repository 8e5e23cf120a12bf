#!/usr/bin/env bash
# Every long option and environment variable of each program is in its --help
# and among its manual page's entries, and the other way round:
# - kfl14-sim and kfl14-photos: CLI11 prints every option it accepts in the
#   help of each (sub)command; those must be the options of the page's entries;
# - kfl14: the options its help lists, the option names its sources hold, and
#   the page's entries must be one set, and kfl14 must accept each of them;
# - kfl14's variables: the names its sources read, the help's "Environment:"
#   lines and the page's ENVIRONMENT entries must be one set.
# An "entry" of a manual page is the tag line after a .TP.
# Usage: options_docs_test.sh SOURCE_DIR BIN_DIR
source_dir=$(cd "$1" && pwd) || exit 1
bin_dir=$(cd "$2" && pwd) || exit 1
work=$(mktemp -d) || { echo "mktemp -d failed: no scratch folder"; exit 1; }
trap 'rm -rf "$work"' EXIT
failures=0

long_options() { grep -oE -- '(^|[^a-zA-Z0-9-])--[a-z][a-z0-9-]*' | sed 's/^[^-]*//' | sort -u; }
# The options of the help's option lines (lines that start with spaces and a dash).
help_options() { grep -E '^ +-' | long_options; }
# The options of a manual page's entries; SECTION (a regular expression) limits them to some sections.
man_entries() {
    awk -v only="${2:-.}" '/^\.SH /{ section = $0 } /^\.TP/ && section ~ only { getline; print }' "$1" |
        sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g'
}

# compare WHAT LEFT_NAME LEFT_FILE RIGHT_NAME RIGHT_FILE: both lists hold the same names.
compare() {
    local missing
    missing=$(comm -23 "$3" "$5")
    if [[ -n $missing ]]; then
        echo "FAILED: $1: in $2, not in $4:" $missing
        failures=$((failures + 1))
    fi
    missing=$(comm -13 "$3" "$5")
    if [[ -n $missing ]]; then
        echo "FAILED: $1: in $4, not in $2:" $missing
        failures=$((failures + 1))
    fi
}

# kfl14-sim: the top level's help and each subcommand's.
{
    "$bin_dir/kfl14-sim" --help
    for sub in $("$bin_dir/kfl14-sim" --help | awk '/^Subcommands:/{ on = 1; next } on && NF { print $1 }'); do
        "$bin_dir/kfl14-sim" "$sub" --help
    done
} | help_options | grep -vx -- '--help' > "$work/sim.help"
man_entries "$source_dir/docs/man/kfl14-sim.1" | long_options | grep -vx -- '--help' > "$work/sim.man"
compare "kfl14-sim's options" "its --help" "$work/sim.help" "kfl14-sim(1)" "$work/sim.man"

"$bin_dir/kfl14-photos" --help | help_options > "$work/photos.help"
man_entries "$source_dir/docs/man/kfl14-photos.1" | long_options > "$work/photos.man"
compare "kfl14-photos' options" "its --help" "$work/photos.help" "kfl14-photos(1)" "$work/photos.man"

# kfl14: its sources name its long options as string literals.
"$bin_dir/kfl14" --help | help_options > "$work/kfl14.help"
man_entries "$source_dir/docs/man/kfl14.1" | long_options > "$work/kfl14.man"
grep -hoE '"--[a-z][a-z0-9-]*' "$source_dir"/app/*.cpp | tr -d '"' | sort -u > "$work/kfl14.source"
compare "kfl14's options" "its --help" "$work/kfl14.help" "kfl14(1)" "$work/kfl14.man"
compare "kfl14's options" "its sources" "$work/kfl14.source" "its --help" "$work/kfl14.help"

# Each of them is an option of kfl14 on a bench, with a value and without.
"$bin_dir/kfl14-sim" new "$work/bench" > /dev/null || { echo "FAILED: kfl14-sim new"; exit 1; }
sort -u "$work/kfl14.help" "$work/kfl14.man" "$work/kfl14.source" | while read -r option; do
    for value in "" "$work/value"; do
        output=$(cd "$work" && KFL14_SIM="$work/bench" timeout 20 "$bin_dir/kfl14" -c "$option" $value 2>&1)
        if grep -qF -- "$option is not an option" <<< "$output"; then
            echo "FAILED: kfl14 refuses $option${value:+ VALUE} as no option of its own: $output"
            exit 1
        fi
    done
done || failures=$((failures + 1))

# kfl14's variables: the names its sources read, its help and its page.
# (kfl14's own sources: every folder but the tests, the benchmark, the bench, kfl14-photos and the scripts)
(cd "$source_dir" && git ls-files '*.cpp' 2>/dev/null || find . -name '*.cpp') |
    grep -vE '^(\./)?(tests|benchmark|sim|tools|photos)/' | (cd "$source_dir" && xargs grep -hoE '"KFL14_[A-Z0-9_]+"') |
    tr -d '"' | sort -u > "$work/env.source"
"$bin_dir/kfl14" --help | awk '/^Environment:/{ on = 1; next } on && !NF { on = 0 } on' |
    grep -oE '^ +KFL14_[A-Z0-9_]+' | tr -d ' ' | sort -u > "$work/env.help"
man_entries "$source_dir/docs/man/kfl14.1" '^\.SH ENVIRONMENT' | grep -oE 'KFL14_[A-Z0-9_]+' | sort -u > "$work/env.man"
compare "kfl14's variables" "its sources" "$work/env.source" "its --help" "$work/env.help"
compare "kfl14's variables" "its --help" "$work/env.help" "kfl14(1)'s ENVIRONMENT" "$work/env.man"

if ((failures)); then
    echo "$failures of the checks above failed"
    exit 1
fi
echo "every option and variable of kfl14, kfl14-sim and kfl14-photos is in its --help and its manual page," \
    "and every one they list is accepted"
