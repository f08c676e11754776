# The audio path under RealtimeSanitizer (clang): the block-processing tests
# with processBlock in a [[clang::nonblocking]] scope, where any allocation,
# lock or blocking system call aborts with a report. Only the one test
# executable (and the shared code it needs) is built in this tree.
set -euo pipefail
source "$VELLANOR_ROOT/scripts/common.sh"
dir="$VELLANOR_ROOT/build-rtsan"

configure_clang_tree "$dir" realtime -DVELLANOR_JUCE_UNOPTIMISED=ON
build_tree "$dir" --target vellanor_rtsan_tests

export RTSAN_OPTIONS="halt_on_error=1:print_stats_on_exit=0"
cd "$dir"
ctest --output-on-failure --timeout 600 -j "${VELLANOR_JOBS}" -L rtsan
