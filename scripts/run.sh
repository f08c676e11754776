#!/bin/bash
# The main job: builds the VST3 module and the standalone program, then starts
# the standalone program (or, without a display, says where the built files are).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${VELLANOR_SKIP_SETUP:-0}" != "1" ]; then
    "$ROOT/scripts/setup.sh"
fi
export VELLANOR_ROOT="$ROOT"
source "$ROOT/scripts/common.sh"
configure_tree "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
build_tree "$ROOT/build" --target Vellanor_VST3 Vellanor_Standalone

ARTEFACTS="$ROOT/build/Vellanor_artefacts/Release"
STANDALONE="$ARTEFACTS/Standalone/Vellanor"
VST3="$ARTEFACTS/VST3/Vellanor.vst3"

if [ -z "${DISPLAY:-}" ]; then
    cat <<MESSAGE
Built both deliverables:
  VST3 module:        $VST3
  standalone program: $STANDALONE
There is no display (\$DISPLAY is empty), so the standalone program was not started.
To run it without a display, under a virtual X server:
  xvfb-run -a "$STANDALONE"
MESSAGE
    exit 0
fi

exec "$STANDALONE"
