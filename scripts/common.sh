# Shared by the scripts: configure and build one build tree.
# configure_tree DIR [extra cmake args...]
configure_tree() {
    local dir="$1"
    shift
    local launcher=()
    if command -v ccache > /dev/null 2>&1; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$VELLANOR_ROOT" -B "$dir" -G Ninja "${launcher[@]}" "$@"
}

build_tree() {
    local dir="$1"
    shift
    cmake --build "$dir" --parallel "${VELLANOR_JOBS:-$(nproc)}" "$@"
}
