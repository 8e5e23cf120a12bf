# Configuring and building a preset with a readable account of it. Sourced by
# the other scripts.
#
# kfl14_configure PRESET: configures, shows cmake's output only when it fails,
# and sets kfl14_build_dir.
# kfl14_build PRESET [TARGET...]: builds with CMAKE_BUILD_PARALLEL_LEVEL jobs
# (default: every processor). Ninja's progress lines become one counter on a
# terminal; everything else (warnings, errors, the failed command) is shown as
# it comes.

kfl14_configure() {
    local log status
    log=$(mktemp)
    cmake --preset "$1" > "$log" 2>&1
    status=$?
    if ((status != 0)); then
        cat "$log"
        echo "$(basename "$0"): cmake could not configure the $1 preset (above)" >&2
    fi
    kfl14_build_dir=$(sed -n 's/^-- Build files have been written to: //p' "$log")
    rm -f "$log"
    return "$status"
}

kfl14_build() {
    local preset=$1 tty=0 target targets=()
    shift
    for target in "$@"; do targets+=(--target "$target"); done
    [[ -t 1 ]] && tty=1
    cmake --build --preset "$preset" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}" 2>&1 | awk -v tty=$tty '
        /^\[[0-9]+\/[0-9]+\] / { if (tty) { printf "\r  %s ", $1; fflush() } next }
        /^ninja: no work to do/ { next }
        { if (tty) printf "\r"; print; fflush() }
        END { if (tty) printf "\r                \r" }'
    local status=${PIPESTATUS[0]}
    ((status == 0)) || echo "$(basename "$0"): the build failed (above)" >&2
    return "$status"
}
