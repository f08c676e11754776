# The whole project in Release, with every test under ctest.
set -euo pipefail
source "$VELLANOR_ROOT/scripts/common.sh"
dir="$VELLANOR_ROOT/build"
configure_tree "$dir" -DCMAKE_BUILD_TYPE=Release
build_tree "$dir"
cd "$dir"
set +e
ctest --output-on-failure --timeout 600 -j "${VELLANOR_JOBS}" 2>&1 | tee ctest.log
status=${PIPESTATUS[0]}
grep -E "tests passed|tests failed" ctest.log > ctest-summary.txt || echo "no ctest summary" > ctest-summary.txt
exit "$status"
