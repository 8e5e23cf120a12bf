#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: every file where the system looks for
# it, and the generated documents right.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR VERSION
source_dir=$1
build_dir=$2
version=$3
maintainer=$(sed -n 's/^KFL14_MAINTAINER:STRING=//p' "$build_dir/CMakeCache.txt")
# Without its folder the install would go to the root ("--prefix \"\"\"): stop.
prefix=$(mktemp -d) && [ -d "$prefix" ] && [ "$prefix" != / ] || { echo "mktemp -d failed: no scratch folder"; exit 1; }
ulimit -f 1048576 2>/dev/null
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

cmake --install "$build_dir" --prefix "$prefix" >/dev/null || { echo "FAILED: cmake --install"; exit 1; }

for file in bin/kfl14 bin/kfl14-sim bin/kfl14-photos \
    share/man/man1/kfl14.1.gz share/man/man1/kfl14-sim.1.gz share/man/man1/kfl14-photos.1.gz \
    share/bash-completion/completions/kfl14 share/bash-completion/completions/kfl14-sim \
    share/bash-completion/completions/kfl14-photos \
    lib/udev/rules.d/60-kfl14-parport.rules lib/modules-load.d/kfl14.conf \
    share/doc/kfl14/copyright share/doc/kfl14/changelog.gz share/doc/kfl14/README.Debian \
    share/doc/kfl14/user-guide.md share/doc/kfl14/durations.md share/doc/kfl14/camera-album.png share/doc/kfl14/mends.md \
    share/doc/kfl14/hardware.md; do
    [[ -f $prefix/$file ]] || fail "$file is not installed"
done

# The rule gives the ppdev devices to group lp, readable and writable.
rule=$(grep -v '^#' "$prefix/lib/udev/rules.d/60-kfl14-parport.rules" | grep .)
for part in 'SUBSYSTEM=="ppdev"' 'KERNEL=="parport[0-9]*"' 'GROUP="lp"' 'MODE="0660"'; do
    grep -qF "$part" <<< "$rule" || fail "the udev rule lacks $part: $rule"
done
modules=$(grep -v '^#' "$prefix/lib/modules-load.d/kfl14.conf" | grep . | sort | tr '\n' ' ')
[[ $modules == "parport_pc ppdev " ]] || fail "modules-load.d/kfl14.conf loads '$modules', not parport_pc and ppdev"

# The copyright file carries the licence's holders and every line of its text.
copyright=$prefix/share/doc/kfl14/copyright
head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not in the machine-readable format"
holders=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
grep -qx "Copyright: $holders" "$copyright" || fail "the copyright file does not name '$holders'"
while IFS= read -r line; do
    [[ -z $line || $line == "MIT License" || $line == Copyright* ]] && continue
    grep -qxF " $line" "$copyright" || fail "the copyright file lacks the licence line '$line'"
done < "$source_dir/LICENSE"

# The changelog: compressed, its latest entry this version, signed by someone
# with a real address.
changelog=$(gzip -dc "$prefix/share/doc/kfl14/changelog.gz") || fail "changelog.gz does not decompress"
top=$(head -1 <<< "$changelog")
[[ $top == "kfl14 ($version) "* ]] || fail "the changelog's latest entry is '$top', not version $version"
signature=$(grep -m1 '^ -- ' <<< "$changelog")
[[ $signature == " -- $maintainer  "* ]] || fail "the changelog is signed '$signature', not by the configured '$maintainer'"
[[ -z $maintainer || $signature =~ ^\ --\ [^\<]+\ \<[^@\ ]+@[^@\ ]+\.[^@\ ]+\>\ \ [A-Z][a-z]{2},\ [0-9]{2}\ [A-Z][a-z]{2}\ [0-9]{4} ]] ||
    fail "the changelog's signature line '$signature' names no maintainer with an address and a date"
[[ $signature == *@localhost* ]] && fail "the changelog is signed by $signature"

# The installed guide speaks to an installed system: no scripts or build
# folders of a source tree.
guide=$prefix/share/doc/kfl14/user-guide.md
if grep -n -E 'tools/|build/bin|quickstart|\]\(docs/' "$guide"; then
    fail "the installed user guide names files of the source tree (above)"
fi
grep -q '^### The commands' "$guide" || fail "the installed user guide lacks the commands"
grep -q 'durations.md' "$guide" || fail "the installed user guide does not point to durations.md"
grep -q '](mends.md' "$guide" || fail "the installed user guide does not point to mends.md"

# The installed documents link only to documents installed beside them.
for doc in "$prefix"/share/doc/kfl14/*.md; do
    for target in $(grep -o '](\([^)#]*\)' "$doc" | sed 's/^](//' | grep -v '^[a-z]*:'); do
        [[ -e $prefix/share/doc/kfl14/$target ]] ||
            fail "$(basename "$doc") links to $target, which is not installed"
    done
done

# bash-completion finds the completions in the prefix's data folder.
if [[ -r /usr/share/bash-completion/bash_completion ]]; then
    loaded=$(XDG_DATA_DIRS=$prefix/share:/usr/share bash -c '
        . /usr/share/bash-completion/bash_completion
        for command in kfl14 kfl14-sim kfl14-photos; do
            __load_completion "$command" && complete -p "$command"
        done' 2>&1)
    grep -q -- '-F _kfl14 kfl14$' <<< "$loaded" || fail "bash-completion does not load kfl14's completion: $loaded"
    grep -q -- '-F _kfl14_sim kfl14-sim$' <<< "$loaded" || fail "bash-completion does not load kfl14-sim's completion: $loaded"
    grep -q -- '-F _kfl14_photos kfl14-photos$' <<< "$loaded" || fail "bash-completion does not load kfl14-photos' completion: $loaded"
fi

if ((failures)); then
    echo "$failures installation checks failed"
    exit 1
fi
echo "the installation holds every file in its place"
