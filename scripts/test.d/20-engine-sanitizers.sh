# The engine and its tests alone, under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
source "$VELLANOR_ROOT/scripts/common.sh"
dir="$VELLANOR_ROOT/build-engine-asan"
configure_tree "$dir" -DVELLANOR_ENGINE_ONLY=ON -DVELLANOR_SANITIZERS=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_tree "$dir" --target vellanor_engine_tests
cd "$dir"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure --timeout 600 -j "${VELLANOR_JOBS:-2}"
