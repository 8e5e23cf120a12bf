#!/usr/bin/env bash
# The Debian package, made by cpack from the build folder.
#   package_test.sh contents BUILD_DIR VERSION: its files and control fields
#   package_test.sh lintian BUILD_DIR VERSION:  lintian finds no error and no warning, and
#                                               the programs are hardened and stripped
# Exits 77 (skipped) with the reason when a tool it needs is missing, or the
# build names no maintainer (cpack then refuses to make a package).
check=$1
build_dir=$2
version=$3
configured_maintainer=$(sed -n 's/^KFL14_MAINTAINER:STRING=//p' "$build_dir/CMakeCache.txt")
# Optimised builds carry Debian's hardening flags where dpkg-buildflags gives
# them (cmake/hardening.cmake); a debug or sanitized build's package does not.
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build_dir/CMakeCache.txt")
hardened=0
[[ $build_type =~ ^(Release|RelWithDebInfo|MinSizeRel)$ ]] && command -v dpkg-buildflags >/dev/null && hardened=1
declare -A package_of=([cpack]=cmake [dpkg-deb]=dpkg [objdump]=binutils [lintian]=lintian)
tools="cpack dpkg-deb objdump"
[[ $check == lintian ]] && tools="cpack dpkg-deb lintian"
for tool in $tools; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed: apt-get install ${package_of[$tool]}"
        exit 77
    fi
done
if [[ -z $configured_maintainer ]]; then
    echo "the build names no package maintainer: set one with cmake -DKFL14_MAINTAINER=\"Name <address>\" $build_dir"
    exit 77
fi
# A full disk (or an unusable TMPDIR) must stop the test, never make it
# work at the file system's root. A runaway program writes at most 1 GiB.
work=$(mktemp -d) && [ -d "$work" ] || { echo "mktemp -d failed: no scratch folder"; exit 1; }
ulimit -f 1048576 2>/dev/null
trap 'rm -rf "$work"' EXIT

if ! cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAILED: cpack could not make the package"
    exit 1
fi
deb=$(ls "$work"/kfl14_*.deb)

if [[ $check == lintian ]]; then
    # lintian leaves folders of its own in the temporary folder.
    mkdir "$work/tmp"
    TMPDIR=$work/tmp lintian -I "$deb" > "$work/lintian.log" 2>&1
    status=$?
    grep -v 'running with root privileges is not recommended' "$work/lintian.log"
    if ((status != 0)) || grep -q '^[EW]: ' "$work/lintian.log"; then
        echo "FAILED: lintian reports errors or warnings (above)"
        exit 1
    fi
    # Information tags that a package built with Debian's flags and
    # stripped as Debian strips does not get.
    tags='binary-has-unneeded-section'
    ((hardened)) && tags="$tags|hardening-no-"
    if grep -E "^I: .*($tags)" "$work/lintian.log"; then
        echo "FAILED: the programs lack hardening or keep unneeded sections (above)"
        exit 1
    fi
    echo "lintian: no errors, no warnings, no hardening or stripping information tags"
    exit 0
fi

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

files=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's,^\./,/,')
for file in /usr/bin/kfl14 /usr/bin/kfl14-sim /usr/bin/kfl14-photos \
    /usr/lib/udev/rules.d/60-kfl14-parport.rules /usr/lib/modules-load.d/kfl14.conf \
    /usr/share/bash-completion/completions/kfl14 /usr/share/bash-completion/completions/kfl14-sim \
    /usr/share/bash-completion/completions/kfl14-photos /usr/share/man/man1/kfl14-photos.1.gz \
    /usr/share/doc/kfl14/copyright /usr/share/doc/kfl14/changelog.gz \
    /usr/share/doc/kfl14/README.Debian /usr/share/doc/kfl14/user-guide.md /usr/share/doc/kfl14/mends.md \
    /usr/share/doc/kfl14/hardware.md \
    /usr/share/man/man1/kfl14.1.gz /usr/share/man/man1/kfl14-sim.1.gz; do
    grep -qxF "$file" <<< "$files" || fail "the package lacks $file"
done
if grep -E '^/etc/' <<< "$files"; then
    fail "the package puts files in /etc (above), which belongs to the administrator"
fi

[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "the package's version is $(dpkg-deb -f "$deb" Version), not $version"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer == "$configured_maintainer" ]] || fail "the package's maintainer is '$maintainer', not the configured '$configured_maintainer'"
[[ $maintainer =~ ^[^\<]+\ \<[^@\ ]+@[^@\ ]+\.[^@\ ]+\>$ && $maintainer != *@localhost* ]] ||
    fail "the maintainer '$maintainer' is not 'Name <address>'"
description=$(dpkg-deb -f "$deb" Description)
if awk 'length > 80 { print "  " length ": " $0; found = 1 } END { exit !found }' <<< "$description"; then
    fail "description lines longer than 80 columns (above)"
fi

[[ $(dpkg-deb -f "$deb" Suggests) == *bash-completion* ]] ||
    fail "the package does not suggest bash-completion, which loads its completions"

# Every shared library the programs need comes from a package in Depends.
depends=$(dpkg-deb -f "$deb" Depends)
dpkg-deb -x "$deb" "$work/root"
for program in kfl14 kfl14-sim kfl14-photos; do
    for library in $(objdump -p "$work/root/usr/bin/$program" | awk '$1 == "NEEDED" { print $2 }'); do
        case $library in
            libtomlplusplus.so.*) wanted=libtomlplusplus3 ;;
            libstdc++.so.*) wanted=libstdc++6 ;;
            libgcc_s.so.*) wanted=libgcc-s1 ;;
            libpng16.so.*) wanted=libpng16-16 ;;
            libz.so.*) wanted=zlib1g ;;
            libcrypto.so.*) wanted=libssl3 ;;
            libpugixml.so.*) wanted=libpugixml1v5 ;;
            libzip.so.*) wanted=libzip4 ;;
            *) continue ;;
        esac
        tr ',' '\n' <<< "$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$wanted" || fail "$program needs $library, but Depends ($depends) lacks $wanted"
    done
    # Built with Debian's hardening flags, stripped as Debian strips.
    binary=$work/root/usr/bin/$program
    objdump -h "$binary" | grep -qw '\.comment' && fail "$program keeps its .comment section"
    ((hardened)) || continue
    readelf -d "$binary" | grep -q 'BIND_NOW' ||
        fail "$program is not linked with immediate binding (-z now)"
    objdump -T "$binary" | grep -q '__[a-z_]*_chk\b' || fail "$program calls no fortified library function"
done

if ((failures)); then
    echo "$failures package checks failed"
    exit 1
fi
echo "the package holds every file, and its fields are right"
