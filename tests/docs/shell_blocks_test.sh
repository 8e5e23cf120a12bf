#!/usr/bin/env bash
# Every shell block of the guides runs, as a reader would run it: the fenced
# ```sh blocks of README.md and docs/*.md, and the blocks indented by four
# spaces of docs/README.Debian. Each document runs in a scratch folder laid
# out as a clone (build/bin the build's programs, tools/ the scripts, a home
# of its own), with the programs on the PATH and KFL14_SIM naming a fresh
# bench; the blocks of one section run in order in one shell under bash -e,
# and each must succeed.
# A block marked "```sh no-run: REASON" (a real port, root, a download, the
# suite itself) is skipped and named with its reason; so are the blocks of
# README.Debian that the table below names.
# The quick start's blocks write only into quickstart/.
# Usage: shell_blocks_test.sh SOURCE_DIR BIN_DIR
source_dir=$(cd "$1" && pwd) || exit 1
bin_dir=$(cd "$2" && pwd) || exit 1
# A full disk (or an unusable TMPDIR) must stop the test, never make it
# work at the file system's root. A runaway program writes at most 1 GiB.
work=$(mktemp -d) && [ -d "$work" ] || { echo "mktemp -d failed: no scratch folder"; exit 1; }
ulimit -f 1048576 2>/dev/null
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
ran=0

# README.Debian is plain text: its blocks that cannot run here, by their
# first line.
declare -A debian_no_run=(
    ["sudo modprobe parport_pc ppdev"]="root and a real port"
    ['sudo usermod -aG lp $USER']="root"
)

# blocks DOC: one block a record, separated by NUL: "LINE US SKIP US SECTION\n" (US the unit separator) and
# the block's text.
blocks() {
    case $1 in
    *.md)
        awk '
            !inside && /^##+ / { section = $0 }
            /^```/ && !inside {
                inside = 1; info = substr($0, 4); text = ""; start = NR
                shell = info ~ /^(sh|bash)( |$)/
                skip = ""
                if (match(info, /no-run: .*/)) skip = substr(info, RSTART + 8)
                next
            }
            /^```/ && inside {
                inside = 0
                if (shell) printf "%d\037%s\037%s\n%s%c", start, skip, section, text, 0
                next
            }
            inside { text = text $0 "\n" }
        ' "$1"
        ;;
    *)
        awk '
            function flush() {
                if (text != "") printf "%d\037%s\037%s\n%s%c", start, "", "", text, 0
                text = ""
            }
            /^    / && (blank || text != "") {
                if (text == "") start = NR
                line = $0; sub(/^ +/, "", line); text = text line "\n"; blank = 0; next
            }
            { flush(); blank = ($0 ~ /^ *$/) }
            END { flush() }
        ' "$1"
        ;;
    esac
}

# run_section DOC SECTION SCRIPT LINES: the section's blocks, one script in a
# fresh folder; LINES the blocks' first lines, for the report.
run_section() {
    local name=$1 section=$2 script=$3 lines=$4 root status block
    [[ -z $script ]] && return
    root=$(mktemp -d "$work/section-XXXXXX") && [ -d "$root" ] || { echo "mktemp -d failed: no scratch folder"; exit 1; }
    mkdir -p "$root/build" "$root/home"
    ln -s "$bin_dir" "$root/build/bin"
    ln -s "$source_dir/tools" "$root/tools"
    "$bin_dir/kfl14-sim" new "$root/home/.fresh-bench" > /dev/null || { echo "FAILED: no fresh bench"; exit 1; }
    (
        cd "$root" || exit 1
        export HOME=$root/home PATH=$bin_dir:$PATH KFL14_SIM=$root/home/.fresh-bench KFL14_BIN=$bin_dir
        unset KFL14_IO KFL14_PORTS KFL14_TRACE KFL14_DAT KFL14_PACE_NS KFL14_SIM_COUNTERS
        bash -e -o pipefail -c "$script" > "$root/home/.output" 2>&1 < /dev/null
    )
    status=$?
    ran=$((ran + $(wc -w <<< "$lines")))
    if ((status != 0)); then
        block=$(cat "$root/home/.block" 2>/dev/null)
        echo "FAILED: $name:$block (${section:-no section}) ended with status $status:"
        sed 's/^/    > /' "$root/home/.output" | tail -20
        failures=$((failures + 1))
    fi
    if [[ $section == "## Quick start" ]]; then
        local stray
        stray=$(cd "$root" && ls -A | grep -vxE 'build|tools|home|quickstart')
        if [[ -n $stray ]]; then
            echo "FAILED: $name, the quick start wrote outside quickstart/: $stray"
            failures=$((failures + 1))
        fi
    fi
}

# The blocks of one section (the text under one heading) build on each
# other, as a reader goes through them: they run in one shell, one after
# the other; each section starts afresh.
run_doc() {
    local doc=$1 name=${1#"$source_dir"/} header text line skip section first
    local current="" script="" lines=""
    while IFS= read -r -d '' record; do
        header=${record%%$'\n'*}
        text=${record#*$'\n'}
        IFS=$'\037' read -r line skip section <<< "$header"
        first=${text%%$'\n'*}
        [[ $doc == *README.Debian ]] && skip=${debian_no_run[$first]:-}
        if [[ $section != "$current" ]]; then
            run_section "$name" "$current" "$script" "$lines"
            current=$section script="" lines=""
        fi
        if [[ -n $skip ]]; then
            echo "skipped $name:$line ($skip): $first"
            continue
        fi
        script+="echo $line > \"\$HOME/.block\""$'\n'"$text"
        lines+=" $line"
    done < <(blocks "$doc")
    run_section "$name" "$current" "$script" "$lines"
}

for doc in "$source_dir/README.md" "$source_dir"/docs/*.md "$source_dir/docs/README.Debian"; do
    run_doc "$doc"
done
if ((failures)); then
    echo "$failures shell blocks failed"
    exit 1
fi
echo "$ran shell blocks ran as their text says"
