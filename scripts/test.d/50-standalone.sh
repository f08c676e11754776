# The standalone program of the main tree (built by 10-main) under a virtual
# X display: it must start, keep running, and quit cleanly on SIGINT, which
# JUCE turns into an orderly application quit.
# To add a check that needs the running window, add a function and call it
# between start_standalone and stop_standalone below; DISPLAY, STANDALONE_PID
# and RUN_DIR are set by then.
# The program plays through a private JACK server (dummy driver, no sound
# device) whose ports a small test client of ours patches and measures.
set -euo pipefail
source "$VELLANOR_ROOT/scripts/common.sh"

PROGRAM="$VELLANOR_ROOT/build/Vellanor_artefacts/Release/Standalone/Vellanor"
RUN_DIR="$VELLANOR_ROOT/build/standalone-run"
UP_SECONDS="${VELLANOR_STANDALONE_SECONDS:-5}"
XVFB_PID=""
STANDALONE_PID=""
JACK_PID=""
export JACK_DEFAULT_SERVER="vellanor-test-$$-$RANDOM"
export JACK_NO_START_SERVER=1

cleanup() {
    [ -n "$STANDALONE_PID" ] && kill -KILL "$STANDALONE_PID" 2> /dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2> /dev/null || true
    [ -n "$JACK_PID" ] && kill "$JACK_PID" 2> /dev/null || true
}
trap cleanup EXIT

# A private X server on the first free display, large enough for the editor's
# largest size; sets DISPLAY and XVFB_PID.
start_display() {
    local displayFile="$RUN_DIR/display"
    Xvfb -displayfd 3 -screen 0 1600x1300x24 -nolisten tcp 3> "$displayFile" > "$RUN_DIR/xvfb.log" 2>&1 &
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
    mkdir -p "$RUN_DIR/home" "$RUN_DIR/config"
    # The editor checks for updates when it opens; with checks off in this
    # home the program never goes online from CI. The audio set-up is the
    # JACK server's own ports, with the input open (JUCE mutes it by default).
    # The configuration folder is not ~/.config, so that the program must
    # follow XDG_CONFIG_HOME to find any of it.
    cat > "$RUN_DIR/config/Vellanor.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="updatesEnabled" val="0"/>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioInputDeviceName="system" audioOutputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
SETTINGS
    HOME="$RUN_DIR/home" XDG_CONFIG_HOME="$RUN_DIR/config" \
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

# A JACK server of this run alone, on its dummy driver; sets JACK_PID.
start_jack() {
    HOME="$RUN_DIR/home" jackd --no-realtime --timeout 2000 --name "$JACK_DEFAULT_SERVER" \
        -d dummy -r 48000 -p 256 -C 2 -P 2 > "$RUN_DIR/jackd.log" 2>&1 &
    JACK_PID=$!
    if ! jack_wait --wait --timeout 10 > /dev/null 2>&1; then
        echo "the JACK server did not start"
        cat "$RUN_DIR/jackd.log"
        return 1
    fi
}

stop_jack() {
    kill "$JACK_PID"
    wait "$JACK_PID" 2> /dev/null || true
    JACK_PID=""
}

build_jack_probe() {
    cc -O2 -Wall -o "$RUN_DIR/jack_probe" "$VELLANOR_ROOT/tests/jack/jack_probe.c" -ljack -lm
}

jack_ports() {
    jack_lsp 2> /dev/null || true
}

# The program's ports must appear on the server within ten seconds.
check_jack_ports() {
    for _ in $(seq 1 100); do
        if jack_ports | grep -qx 'Vellanor:in_1' && jack_ports | grep -qx 'Vellanor:out_1'; then
            echo "JACK ports:" $(jack_ports | grep '^Vellanor:')
            return 0
        fi
        sleep 0.1
    done
    echo "the standalone program's JACK ports did not appear; the server has:"
    jack_ports
    return 1
}

# A burst of noise into the program's first input and its first output back
# into the probe: the burst must come through, and the strings must ring on
# after it ends, where a plain pass-through (or a muted input) is silent.
check_jack_signal() {
    "$RUN_DIR/jack_probe" probe 15 > "$RUN_DIR/probe.out" 2> "$RUN_DIR/probe.log" &
    local probe=$!
    for _ in $(seq 1 100); do
        grep -q ready "$RUN_DIR/probe.out" 2> /dev/null && break
        sleep 0.1
    done
    if ! jack_connect probe:send Vellanor:in_1 || ! jack_connect Vellanor:out_1 probe:return; then
        echo "could not connect the probe to the standalone program"
        kill "$probe" 2> /dev/null || true
        return 1
    fi
    if ! wait "$probe"; then
        echo "the probe failed:"
        cat "$RUN_DIR/probe.log"
        return 1
    fi
    local before burst tail
    read -r before burst tail < <(sed -n 's/^before=\(.*\) burst=\(.*\) tail=\(.*\)$/\1 \2 \3/p' "$RUN_DIR/probe.out")
    echo "through JACK: $before dBFS before the burst, $burst dBFS during it, $tail dBFS in the tail"
    if ! awk -v b="$before" -v s="$burst" -v t="$tail" \
        'BEGIN { exit !(s > -40 && t > -100 && t < s - 10 && b < t - 20) }'; then
        echo "the program's output does not carry the burst and a resonance tail after it"
        return 1
    fi
}

# Once the program has quit, its client is gone from the server, which runs on.
check_jack_client_gone() {
    if jack_ports | grep -q '^Vellanor:'; then
        echo "the standalone program's JACK ports outlived it"
        return 1
    fi
    if ! kill -0 "$JACK_PID" 2> /dev/null; then
        echo "the JACK server stopped with the program"
        cat "$RUN_DIR/jackd.log"
        return 1
    fi
}

# The program wrote its own keys (the plug-in's state, kept even on SIGINT)
# back into the one settings file it read,
# keeping the update check's, and made no other.
check_settings_file() {
    local file="$RUN_DIR/config/Vellanor.settings"
    if ! grep -q 'name="filterState"' "$file" || ! grep -q 'name="updatesEnabled" val="0"' "$file"; then
        echo "the settings file lacks the program's or the update check's keys:"
        cat "$file"
        return 1
    fi
    local others
    others="$(find "$RUN_DIR/home" -name '*.settings')"
    if [ -n "$others" ]; then
        echo "settings files written outside the configuration folder: $others"
        return 1
    fi
}

# Reported, never asserted (the machine may be shared): the program's CPU time
# over a few seconds while it sits idle with the editor open, as a share of one
# core: the main thread's alone, which is the message thread (the animation
# timer and the repaints it asks for), not the audio thread's.
report_idle_cpu() {
    local size="$1" seconds=3 ticks before after
    ticks=$(getconf CLK_TCK)
    before=$(awk '{ print $14 + $15 }' "/proc/$STANDALONE_PID/task/$STANDALONE_PID/stat")
    sleep "$seconds"
    after=$(awk '{ print $14 + $15 }' "/proc/$STANDALONE_PID/task/$STANDALONE_PID/stat")
    awk -v d="$((after - before))" -v t="$ticks" -v s="$seconds" -v size="$size" \
        'BEGIN { printf "standalone idle with the editor open, window %s: message thread %.1f %% of a core (CPU time over %d s)\n", size, 100 * d / (t * s), s }'
}

# The same with the window at the editor's smallest and largest widths and back:
# xdotool resizes it, and the editor, keeping its aspect ratio, follows.
report_idle_cpu_at_sizes() {
    local window size
    window="$(xdotool search --name '^Vellanor$' 2> /dev/null | head -n 1)"
    if [ -z "$window" ]; then
        echo "no window of the standalone program found to resize"
        return 0
    fi
    for width in "" 680 1544 968; do
        if [ -n "$width" ]; then
            xdotool windowsize "$window" "$width" $((width * 4 / 5))
            sleep 1
        fi
        size="$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')"
        report_idle_cpu "$size"
    done
}

if [ ! -x "$PROGRAM" ]; then
    echo "no standalone program at $PROGRAM (stage 10-main builds it)"
    exit 1
fi

rm -rf "$RUN_DIR"
mkdir -p "$RUN_DIR"
build_jack_probe
start_jack
start_display
start_standalone
expect_running_for "$UP_SECONDS" || show_log_and_fail
check_editor_screenshot || show_log_and_fail
report_idle_cpu_at_sizes || true
check_jack_ports || show_log_and_fail
check_jack_signal || show_log_and_fail
stop_standalone || show_log_and_fail
check_jack_client_gone || show_log_and_fail
check_settings_file || show_log_and_fail
stop_jack
echo "the standalone program ran for $UP_SECONDS s with JACK and quit cleanly"
