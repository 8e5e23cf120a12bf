#!/usr/bin/env bash
# Installs what the build needs, where apt-get works as root; elsewhere
# prints the package line to install by hand. Sourced by the other scripts.
# libmgba-dev: mGBA's cartridge for the bench and the tests (kfl14 itself does not link it).
kfl14_packages="g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libcli11-dev libtomlplusplus-dev zlib1g-dev libssl-dev libpugixml-dev libzip-dev libpng-dev libmgba-dev nlohmann-json3-dev"
# The checks of the package and the manual pages (Packaging.Lintian,
# Docs.ManPages) and tmux, the terminal the progress line is drawn on
# (ProgressTerminal); the suite skips them where these are missing, CI installs them.
kfl14_check_packages="lintian mandoc tmux"
# The kernel rig (tests/kernel): QEMU, a static busybox and cpio for the
# guest; its tests are skipped without them.
kfl14_rig_packages="qemu-system-x86 busybox-static cpio"

kfl14_missing() {
    local p missing=""
    for p in $kfl14_packages; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    echo "$missing"
}

kfl14_deps() {
    local missing
    if ! command -v dpkg-query >/dev/null 2>&1; then
        command -v cmake >/dev/null && command -v ninja >/dev/null && return 0
        echo "Install a C++20 compiler (GCC 12), CMake >= 3.25, Ninja, pkg-config, GoogleTest, CLI11, toml++, zlib, OpenSSL, pugixml, libzip, libpng and libmgba (for the bench's mGBA cartridge)." >&2
        return 1
    fi
    missing=$(kfl14_missing)
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq >/dev/null && apt-get install -y -qq $missing >/dev/null || {
            echo "apt-get could not install:$missing" >&2; return 1; }
    else
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install$missing" >&2
        return 1
    fi
}

# kfl14_check_deps: the check packages and the kernel rig's, installed as root where apt-get works;
# elsewhere the tests that need them are skipped with the reason.
kfl14_check_deps() {
    local p missing=""
    command -v dpkg-query >/dev/null 2>&1 || return 0
    for p in $kfl14_check_packages $kfl14_rig_packages; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1 || return 0
    export DEBIAN_FRONTEND=noninteractive
    { apt-get update -qq && apt-get install -y -qq $missing; } >/dev/null 2>&1 ||
        echo "apt-get could not install:$missing (the tests that need them are skipped)" >&2
    return 0
}

# Debian's current kernel for the rig: vmlinuz and the parport, parport_pc
# and ppdev modules of the package that linux-image-amd64 names, taken out
# of it into DIR (DIR/version names the package). Kept there: a later call
# with the same package does nothing. On failure prints the reason and
# returns 1.
kfl14_kernel_files() {
    local dir=$1 package deb tmp file
    package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
    if [ -z "$package" ] && [ "$(id -u)" = 0 ]; then
        apt-get update -qq >/dev/null 2>&1
        package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
    fi
    if [ -z "$package" ]; then
        echo "apt knows no linux-image-amd64 (run apt-get update as root)"
        return 1
    fi
    if [ -f "$dir/version" ] && [ "$(cat "$dir/version")" = "$package" ]; then return 0; fi
    mkdir -p "$dir" && dir=$(cd "$dir" && pwd) || return 1
    tmp=$(mktemp -d "$dir/download.XXXXXX") || return 1
    if ! (cd "$tmp" && apt-get download -q "$package" >download.log 2>&1); then
        echo "apt-get download $package failed: $(tail -1 "$tmp/download.log")"
        rm -rf "$tmp"
        return 1
    fi
    deb=$(ls "$tmp"/*.deb)
    (cd "$tmp" && dpkg-deb --fsys-tarfile "$deb" |
        tar -x --wildcards './boot/vmlinuz-*' '*/parport.ko*' '*/parport_pc.ko*' '*/ppdev.ko*') || {
        echo "$deb holds no vmlinuz or parport modules"
        rm -rf "$tmp"
        return 1
    }
    cp "$tmp"/boot/vmlinuz-* "$dir/vmlinuz" || return 1
    for file in parport parport_pc ppdev; do
        find "$tmp" -name "$file.ko*" -exec cp {} "$dir/" \; || return 1
        # busybox's insmod takes plain modules only.
        case $(ls "$dir/$file".ko*) in
        *.xz) xz -df "$dir/$file.ko.xz" ;;
        *.zst) zstd -qdf --rm "$dir/$file.ko.zst" ;;
        esac
        [ -f "$dir/$file.ko" ] || { echo "no $file.ko in $deb"; rm -rf "$tmp"; return 1; }
    done
    rm -rf "$tmp"
    echo "$package" >"$dir/version"
}
