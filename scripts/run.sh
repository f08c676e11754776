#!/bin/bash
# The main job: builds the engine benchmark and runs it.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${VELLANOR_SKIP_SETUP:-0}" != "1" ]; then
    "$ROOT/scripts/setup.sh"
fi
export VELLANOR_ROOT="$ROOT"
source "$ROOT/scripts/common.sh"
configure_tree "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
build_tree "$ROOT/build" --target vellanor_engine_bench
"$ROOT/build/bench/engine/vellanor_engine_bench"
