# The concurrency tests under ThreadSanitizer (clang): the host-torture run,
# the editor's open-and-close-while-audio-runs test and the piano view painted in
# bands on its worker threads, each from its own executable.
# VELLANOR_TSAN_TORTURE_SECONDS sets the torture's length here (default 12).
set -euo pipefail
source "$VELLANOR_ROOT/scripts/common.sh"
dir="$VELLANOR_ROOT/build-tsan"

configure_clang_tree "$dir" thread
build_tree "$dir" --target vellanor_robustness_tests vellanor_editor_tests vellanor_pianoview_tests
build_tree "$dir" --target vellanor_update_tests

export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1"
export VELLANOR_TORTURE_SECONDS="${VELLANOR_TSAN_TORTURE_SECONDS:-12}"
# Under the sanitizer a block takes many times longer; the hang watchdog allows for it.
export VELLANOR_TORTURE_HANG_SECONDS=240

# Side by side: the editor test is the longer one and mostly single-threaded.
# Headless: JUCE falls back to display :0 when DISPLAY is empty, and an X
# server there that goes away mid-run ends the process.
export DISPLAY=:65000
cd "$dir"
tests/robustness/vellanor_robustness_tests --gtest_filter='HostTortureTest.*' > torture.log 2>&1 &
torture=$!
tests/editor/vellanor_editor_tests --gtest_filter='EditorLifetimeTest.*' > editor-lifetime.log 2>&1 &
editor=$!
# The quick ones of the banded painting: the full picture comparison is in the main suite.
tests/pianoview/vellanor_pianoview_tests \
    --gtest_filter='BandedRenderer.*:PianoViewBandedRender.BandCountCanChangeBetweenFrames:PianoViewBandedRender.ScaledTargets*' \
    > pianoview-bands.log 2>&1 &
bands=$!
# Update fetches on their own threads, outliving the checkers that started them.
tests/update/vellanor_update_tests --gtest_filter='*StuckFetch*:SilentServer.*:UpdateCheckerLifetime.*:StartCheck.*' \
    > update-fetches.log 2>&1 &
fetches=$!

status=0
for job in "torture:$torture" "editor-lifetime:$editor" "pianoview-bands:$bands" "update-fetches:$fetches"; do
    name="${job%%:*}"
    if wait "${job#*:}"; then
        echo "$name: passed"
        grep -E '^torture:' "$name.log" || true
    else
        status=1
        echo "$name FAILED:"
        tail -n 80 "$name.log"
    fi
done
exit "$status"
