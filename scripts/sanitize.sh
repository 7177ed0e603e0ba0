#!/usr/bin/env bash
# Builds the test binary under a sanitizer and runs it.
#   scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer, whole suite (build-asan/,
#                                 clang, shared with the fuzz targets)
#   scripts/sanitize.sh thread    ThreadSanitizer, the concurrency test alone (build-tsan/)
# Each stage is bounded: BUILD_TIMEOUT and RUN_TIMEOUT (seconds) override the defaults.
# Extra arguments go to the test binary (e.g. --gtest_filter=... to narrow the run).
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-address}
[ $# -gt 0 ] && shift

case "$kind" in
address)
    dir=build-asan
    target=kestil-tests
    run_timeout=${RUN_TIMEOUT:-2400}
    # Tests that cannot work under AddressSanitizer; each is named here with its reason.
    #   (none at present)
    filter='*'
    # Leaks count as failures; UBSan stops at its first finding (the build also sets
    # -fno-sanitize-recover).
    export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_init_order=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    ;;
thread)
    dir=build-tsan
    target=kestil-tests-concurrency
    run_timeout=${RUN_TIMEOUT:-900}
    filter='Concurrency.*'
    # Any report fails the run; the suppressions name only JUCE's own code.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
    ;;
*)
    echo "usage: $0 [address|thread] [test arguments...]" >&2
    exit 2
    ;;
esac

build_timeout=${BUILD_TIMEOUT:-5400}
jobs=$(nproc 2>/dev/null || echo 2)
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$PWD"
fi

start=$(date +%s)
if [ "$kind" = address ]; then
    ./scripts/configure-asan.sh
else
    cmake -S . -B "$dir" -DKESTIL_SANITIZE="$kind" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKESTIL_BUILD_PLUGIN=OFF -DKESTIL_BUILD_BENCH=OFF -DKESTIL_BUILD_TESTS=ON
fi
build_status=0
timeout "$build_timeout" cmake --build "$dir" -j"$jobs" --target "$target" || build_status=$?
if [ "$build_status" -eq 124 ]; then
    echo "sanitize $kind: the build did not finish within ${build_timeout} s: nothing was tested" >&2
    exit 3
fi
[ "$build_status" -eq 0 ] || exit "$build_status"
built=$(date +%s)
echo "sanitize $kind: build took $((built - start)) s"

# A restored state may write the machine-wide MIDI map: keep anything a test writes in the build.
export HOME="$PWD/$dir/home" XDG_CONFIG_HOME="$PWD/$dir/home/.config"
mkdir -p "$HOME"

status=0
timeout --signal=TERM --kill-after=30 "$run_timeout" \
    "$dir/tests/$target" --gtest_filter="$filter" "$@" || status=$?
echo "sanitize $kind: run took $(($(date +%s) - built)) s, exit status $status"
[ "$status" -eq 124 ] && echo "sanitize $kind: the run hit its ${run_timeout} s limit" >&2
exit "$status"
