# The audio path under RealtimeSanitizer (clang): the block-processing tests
# with processBlock in a [[clang::nonblocking]] scope, where any allocation,
# lock or blocking system call aborts with a report. Only the one test
# executable (and the shared code it needs) is built in this tree.
set -euo pipefail
source "$VELLANOR_ROOT/scripts/common.sh"
dir="$VELLANOR_ROOT/build-rtsan"

# See 30-sanitizers.sh for the template-parsing flag that JUCE 7.0.5 needs with clang 22.
configure_tree "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
    "-DCMAKE_CXX_FLAGS=-fdelayed-template-parsing -Wno-deprecated-literal-operator" \
    -DVELLANOR_SANITIZERS=realtime
build_tree "$dir" --target vellanor_rtsan_tests

export RTSAN_OPTIONS="halt_on_error=1:print_stats_on_exit=0"
cd "$dir"
ctest --output-on-failure --timeout 600 -j "${VELLANOR_JOBS}" -L rtsan
