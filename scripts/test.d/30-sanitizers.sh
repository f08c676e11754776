# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang), then every libFuzzer target for a bounded time.
# Tests labelled no-asan are left out here. VELLANOR_FUZZ_SECONDS sets each
# fuzzer's time (default 60); the fuzzers run side by side.
set -euo pipefail
source "$VELLANOR_ROOT/scripts/common.sh"
dir="$VELLANOR_ROOT/build-asan"
fuzzSeconds="${VELLANOR_FUZZ_SECONDS:-60}"

# fuzzer-no-link instruments the shared code for coverage, so the fuzzers
# see their way into the processor and JUCE's parsers, not only their own file.
# A sanitized shared library leaves the sanitizer's symbols to the program that
# loads it, but JUCE links the VST3 module with --no-undefined; -z undefs at the
# end of every link line lifts that again (programs still fail on undefined symbols).
# scripts/ubsan-ignorelist.txt leaves JUCE's own undefined behaviour unreported.
configure_clang_tree "$dir" address,undefined,fuzzer-no-link \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$SANITIZER_OPT_FLAGS -fsanitize-ignorelist=$VELLANOR_ROOT/scripts/ubsan-ignorelist.txt" \
    "-DCMAKE_CXX_STANDARD_LIBRARIES=-Wl,-z,undefs" \
    -DVELLANOR_BUILD_FUZZERS=ON
build_tree "$dir"

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
(cd "$dir" && ctest --output-on-failure --timeout 600 -j "${VELLANOR_JOBS}" -LE no-asan) || status=1

# Fuzzing: a fresh working corpus per run, grown from the committed seeds.
fuzzRoot="$dir/fuzz-run"
rm -rf "$fuzzRoot"
pids=()
names=()
for exe in "$dir"/tests/fuzz/vellanor_*_fuzzer; do
    [ -x "$exe" ] || continue
    name="$(basename "$exe")"
    subject="${name#vellanor_}"
    subject="${subject%_fuzzer}"
    work="$fuzzRoot/$subject"
    mkdir -p "$work/corpus"
    seeds=()
    [ -d "$VELLANOR_ROOT/tests/fuzz/corpus/$subject" ] && seeds=("$VELLANOR_ROOT/tests/fuzz/corpus/$subject")
    maxLen=()
    [ "$subject" = state ] && maxLen=(-max_len=65536) # the largest block a restore takes
    "$exe" -max_total_time="$fuzzSeconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 "${maxLen[@]}" \
        -artifact_prefix="$work/" "$work/corpus" "${seeds[@]}" > "$work/log.txt" 2>&1 &
    pids+=("$!")
    names+=("$subject")
done

for i in "${!pids[@]}"; do
    work="$fuzzRoot/${names[$i]}"
    if wait "${pids[$i]}"; then
        echo "fuzzer ${names[$i]}: $(grep -E '^stat::number_of_executed_units' "$work/log.txt" | awk '{print $2}') runs, no failure"
    else
        status=1
        echo "fuzzer ${names[$i]} FAILED; crashing inputs in $work:"
        ls "$work" | grep -vE '^(corpus|log.txt)$' || true
        tail -n 60 "$work/log.txt"
    fi
done
[ "${#pids[@]}" -gt 0 ] || { echo "no fuzzers were built"; status=1; }

exit "$status"
