# The engine and its tests alone, under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
source "$VELLANOR_ROOT/scripts/common.sh"
dir="$VELLANOR_ROOT/build-engine-asan"
# -O1 with minimal debug information: GCC spends minutes on the instrumented lane
# kernels at -O2 -g, and the reports name their lines as well.
configure_tree "$dir" -DVELLANOR_ENGINE_ONLY=ON -DVELLANOR_SANITIZERS=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
build_tree "$dir" --target vellanor_engine_tests
cd "$dir"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure --timeout 600 -j "${VELLANOR_JOBS:-2}"
