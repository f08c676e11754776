# The standalone program of the main tree (built by 10-main) under a virtual
# X display: it must start, keep running, and quit cleanly on SIGINT, which
# JUCE turns into an orderly application quit.
# To add a check that needs the running window, add a function and call it
# between start_standalone and stop_standalone below; DISPLAY, STANDALONE_PID
# and RUN_DIR are set by then.
set -euo pipefail
source "$VELLANOR_ROOT/scripts/common.sh"

PROGRAM="$VELLANOR_ROOT/build/Vellanor_artefacts/Release/Standalone/Vellanor"
RUN_DIR="$VELLANOR_ROOT/build/standalone-run"
UP_SECONDS="${VELLANOR_STANDALONE_SECONDS:-5}"
XVFB_PID=""
STANDALONE_PID=""

cleanup() {
    [ -n "$STANDALONE_PID" ] && kill -KILL "$STANDALONE_PID" 2> /dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2> /dev/null || true
}
trap cleanup EXIT

# A private X server on the first free display; sets DISPLAY and XVFB_PID.
start_display() {
    local displayFile="$RUN_DIR/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$displayFile" > "$RUN_DIR/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 50); do
        if [ -s "$displayFile" ]; then
            export DISPLAY=":$(head -n 1 "$displayFile")"
            return 0
        fi
        sleep 0.1
    done
    echo "Xvfb did not start"
    cat "$RUN_DIR/xvfb.log"
    return 1
}

# Starts the program with a home of its own, so that its settings files
# neither read nor touch the user's; sets STANDALONE_PID.
start_standalone() {
    mkdir -p "$RUN_DIR/home/Vellanor"
    # The editor checks for updates when it opens; with checks off in this
    # home the program never goes online from CI.
    cat > "$RUN_DIR/home/Vellanor/Vellanor.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="updatesEnabled" val="0"/>
</PROPERTIES>
SETTINGS
    HOME="$RUN_DIR/home" XDG_CONFIG_HOME="$RUN_DIR/home/.config" \
        "$PROGRAM" > "$RUN_DIR/standalone.log" 2>&1 &
    STANDALONE_PID=$!
}

standalone_running() {
    kill -0 "$STANDALONE_PID" 2> /dev/null
}

# Fails unless the program is still running after the given number of seconds.
expect_running_for() {
    local seconds="$1"
    for _ in $(seq 1 $((seconds * 10))); do
        if ! standalone_running; then
            local status=0
            wait "$STANDALONE_PID" || status=$?
            STANDALONE_PID=""
            echo "the standalone program exited early with status $status"
            return 1
        fi
        sleep 0.1
    done
}

# Asks the program to quit and waits for it; fails if it hangs or exits with an error.
stop_standalone() {
    kill -INT "$STANDALONE_PID"
    for _ in $(seq 1 150); do
        if ! standalone_running; then
            local status=0
            wait "$STANDALONE_PID" || status=$?
            STANDALONE_PID=""
            if [ "$status" -ne 0 ]; then
                echo "the standalone program quit with status $status"
                return 1
            fi
            return 0
        fi
        sleep 0.1
    done
    echo "the standalone program did not quit within 15 s of SIGINT"
    return 1
}

show_log_and_fail() {
    echo "--- standalone output ---"
    cat "$RUN_DIR/standalone.log" || true
    exit 1
}

# The editor must really be on screen: a screenshot of the whole display that
# is neither blank nor one flat colour, and as warm as the editor's wood and
# gold (JUCE's own look and an empty display are grey-blue or black).
check_editor_screenshot() {
    local shot="$RUN_DIR/screenshot.png"
    if ! import -window root "$shot" > "$RUN_DIR/import.log" 2>&1; then
        echo "could not take a screenshot of $DISPLAY"
        cat "$RUN_DIR/import.log"
        return 1
    fi
    local deviation colours red blue
    read -r deviation colours red blue < <(convert "$shot" -format '%[fx:standard_deviation] %k %[fx:mean.r] %[fx:mean.b]\n' info:)
    echo "screenshot $shot: deviation $deviation, $colours colours, mean red $red, mean blue $blue"
    if ! awk -v d="$deviation" -v c="$colours" -v r="$red" -v b="$blue" \
        'BEGIN { exit !(d > 0.05 && c > 1000 && r > b + 0.03) }'; then
        echo "the screenshot does not show the editor"
        return 1
    fi
}

# Reported, never asserted (the machine may be shared): the program's CPU time
# over a few seconds while it sits idle with the editor open, as a share of one
# core. Nearly all of it is the message thread's: the animation timer and the
# repaints it asks for.
report_idle_cpu() {
    local seconds=3 ticks before after
    ticks=$(getconf CLK_TCK)
    before=$(awk '{ print $14 + $15 }' "/proc/$STANDALONE_PID/stat")
    sleep "$seconds"
    after=$(awk '{ print $14 + $15 }' "/proc/$STANDALONE_PID/stat")
    awk -v d="$((after - before))" -v t="$ticks" -v s="$seconds" \
        'BEGIN { printf "standalone idle with the editor open: %.1f %% of a core (process CPU time over %d s)\n", 100 * d / (t * s), s }'
}

if [ ! -x "$PROGRAM" ]; then
    echo "no standalone program at $PROGRAM (stage 10-main builds it)"
    exit 1
fi

rm -rf "$RUN_DIR"
mkdir -p "$RUN_DIR"
start_display
start_standalone
expect_running_for "$UP_SECONDS" || show_log_and_fail
check_editor_screenshot || show_log_and_fail
report_idle_cpu || true
stop_standalone || show_log_and_fail
echo "the standalone program ran for $UP_SECONDS s and quit cleanly"
