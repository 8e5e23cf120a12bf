#!/usr/bin/env bash
# Installs what the build needs, where apt-get works as root; elsewhere
# prints the package line to install by hand. Sourced by the other scripts.
kfl14_packages="g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libcli11-dev libtomlplusplus-dev zlib1g-dev libssl-dev libpugixml-dev libzip-dev libpng-dev"
# The checks of the package and the manual pages (Packaging.Lintian,
# Docs.ManPages); the suite skips them where these are missing, CI installs them.
kfl14_check_packages="lintian mandoc"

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
        echo "Install a C++20 compiler (GCC 12), CMake >= 3.25, Ninja, pkg-config, GoogleTest, CLI11, toml++, zlib, OpenSSL, pugixml, libzip and libpng." >&2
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

# kfl14_check_deps: the check packages, installed as root where apt-get works;
# elsewhere the tests that need them are skipped with the reason.
kfl14_check_deps() {
    local p missing=""
    command -v dpkg-query >/dev/null 2>&1 || return 0
    for p in $kfl14_check_packages; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1 || return 0
    export DEBIAN_FRONTEND=noninteractive
    { apt-get update -qq && apt-get install -y -qq $missing; } >/dev/null 2>&1 ||
        echo "apt-get could not install:$missing (the tests that need them are skipped)" >&2
    return 0
}
