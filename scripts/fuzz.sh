#!/usr/bin/env bash
# Builds the libFuzzer targets in build-asan/ (clang, sanitizers; shared with scripts/sanitize.sh address) and runs each for a bounded
# time on a copy of its seed corpus. Fails on any crash, leak, timeout or broken invariant.
#
#   scripts/fuzz.sh [seconds per target] [target ...]
#   KESTIL_FUZZ_SECONDS=30 scripts/fuzz.sh
#
# Targets: state preset midimap midi tuning (all by default). Inputs that fail are kept in
# build-asan/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${KESTIL_FUZZ_SECONDS:-60}}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(state preset midimap midi tuning)

jobs=$(nproc 2>/dev/null || echo 2)
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$PWD"
fi
./scripts/configure-asan.sh
build_status=0
timeout "${BUILD_TIMEOUT:-5400}" cmake --build build-asan -j"$jobs" --target $(printf 'kestil-fuzz-%s ' "${targets[@]}") ||
    build_status=$?
if [ "$build_status" -eq 124 ]; then
    echo "fuzz: the build did not finish within ${BUILD_TIMEOUT:-5400} s: nothing was fuzzed" >&2
    exit 3
fi
[ "$build_status" -eq 0 ] || exit "$build_status"

# Undefined behaviour stops the run like a crash; leaks are reported at the end of each input.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

failed=()
for t in "${targets[@]}"; do
    work="build-asan/fuzz-run/$t"
    findings="build-asan/findings/$t"
    rm -rf "$work"
    mkdir -p "$work" "$findings"
    cp fuzz/corpus/"$t"/* "$work"/
    log="build-asan/fuzz-run/$t.log"
    echo "fuzz: $t for ${seconds}s"
    # The XML readers get inputs up to a quarter megabyte (deep nesting needs room) and a
    # dictionary of our element and attribute names; a scale a little over the 64 kB a scale file
    # may have, with the words of Scala files; MIDI events stay short.
    case "$t" in
    midi) extra=() ;;
    tuning) extra=(-dict=fuzz/kestil-scala.dict -max_len=70000) ;;
    *) extra=(-dict=fuzz/kestil-xml.dict -max_len=262144) ;;
    esac
    if build-asan/fuzz/kestil-fuzz-"$t" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        "${extra[@]}" -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1; then
        execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
        echo "fuzz: $t passed, ${execs:-?} executions (${rate:-?} a second)"
    else
        echo "fuzz: $t FAILED (input kept in $findings/)"
        tail -n 60 "$log"
        failed+=("$t")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: failed: ${failed[*]}"
    exit 1
fi
echo "fuzz: all ${#targets[@]} targets passed"
