#!/bin/bash
# Builds everything and runs every test stage: the main suite under ctest, then
# the sanitizer, real-time-sanitizer and fuzzing stages in scripts/test.d.
# Usage: scripts/test.sh [stage-name-filter]
set -uo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

if [ "${VELLANOR_SKIP_SETUP:-0}" != "1" ]; then
    "$ROOT/scripts/setup.sh" || { echo "setup failed"; exit 1; }
fi

export VELLANOR_ROOT="$ROOT"
export VELLANOR_JOBS="${VELLANOR_JOBS:-$(nproc)}"
source "$ROOT/scripts/common.sh"

filter="${1:-}"
rm -f "$ROOT/build/ctest-summary.txt"
# Each stage's output is kept, so that what failed can be repeated at the end,
# where a long log is read first.
logDir="$ROOT/build/stage-logs"
rm -rf "$logDir"
mkdir -p "$logDir"
passed=0
failed=0
failedStages=()

for stage in "$ROOT"/scripts/test.d/*.sh; do
    name="$(basename "$stage" .sh)"
    if [ -n "$filter" ] && [[ "$name" != *"$filter"* ]]; then
        continue
    fi
    echo
    echo "=== stage $name ==="
    start=$(date +%s)
    if bash "$stage" 2>&1 | tee "$logDir/$name.log"; then
        passed=$((passed + 1))
        echo "=== stage $name passed ($(( $(date +%s) - start )) s) ==="
    else
        failed=$((failed + 1))
        failedStages+=("$name")
        echo "=== stage $name FAILED ($(( $(date +%s) - start )) s) ==="
    fi
done

echo
if [ "$failed" -ne 0 ]; then
    for name in "${failedStages[@]}"; do
        echo "--- what failed in stage $name (full log: build/stage-logs/$name.log) ---"
        grep -E 'FAILED|Failed|failed|ERROR|error:|runtime error|SUMMARY|fuzzer:|Timeout|\*\*\*' "$logDir/$name.log" \
            | grep -vE 'tests passed|0 failed|-Werror' | tail -n 40
    done
    echo "Failed stages: ${failedStages[*]}"
fi
echo "Stages: $passed passed, $failed failed"
if [ -f "$ROOT/build/ctest-summary.txt" ]; then
    echo "Main suite (ctest):"
    cat "$ROOT/build/ctest-summary.txt"
fi
[ "$failed" -eq 0 ]
