# Shared by the scripts: configure and build one build tree.
# configure_tree DIR [extra cmake args...]
configure_tree() {
    local dir="$1"
    shift
    local launcher=()
    if command -v ccache > /dev/null 2>&1; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        # Without these ccache compiles the sources that use the precompiled header uncached.
        export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
    fi
    cmake -S "$VELLANOR_ROOT" -B "$dir" -G Ninja "${launcher[@]}" "$@"
}

build_tree() {
    local dir="$1"
    shift
    cmake --build "$dir" --parallel "${VELLANOR_JOBS:-$(nproc)}" "$@"
}

# The optimisation and debug-information flags of every sanitizer tree: -O1 and
# line tables are enough for the sanitizers' reports and compile JUCE far
# faster than full debug information.
SANITIZER_OPT_FLAGS="-O1 -gline-tables-only -DNDEBUG"

# configure_clang_tree DIR SANITIZERS [extra cmake args...]: a RelWithDebInfo
# tree built by clang 22 with the -fsanitize= list SANITIZERS. JUCE 7.0.5 has a
# constructor template that clang 22 rejects when it parses it
# (juce_AudioPluginInstance.h); parsing templates at instantiation avoids that.
configure_clang_tree() {
    local dir="$1"
    local sanitizers="$2"
    shift 2
    configure_tree "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
        "-DCMAKE_CXX_FLAGS=-fdelayed-template-parsing -Wno-deprecated-literal-operator" \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$SANITIZER_OPT_FLAGS" \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$SANITIZER_OPT_FLAGS" \
        -DVELLANOR_SANITIZERS="$sanitizers" "$@"
}
