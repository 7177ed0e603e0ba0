#!/usr/bin/env bash
# The test command.
#
#   ./scripts/test.sh         the whole functional suite: installs what is missing, builds what the
#                             suite runs (build/) and runs it through ctest: unit tests,
#                             rendered-audio checks, the renderer's command line, the host check of
#                             the built VST3 and LV2 bundles, LV2 metadata validation, a short soak.
#                             Under a virtual display (xvfb-run) when there is no display.
#   ./scripts/test.sh --all   then, within a time budget, the suite under AddressSanitizer +
#                             UndefinedBehaviorSanitizer, the concurrency test under
#                             ThreadSanitizer and the libFuzzer targets.
#
#   KESTIL_TEST_STAGES="fast asan tsan fuzz"   the stages to run, in this order (overrides --all)
#   KESTIL_TEST_BUDGET_MINUTES=45               wall-clock budget for the whole run
#   KESTIL_FUZZ_SECONDS=30                      time per fuzz target
#
# Any failure fails the run. A later stage whose build cannot finish within what is left of the
# budget is reported as NOT RUN, never as passed; the fast stage always runs. The sanitizer suite
# and the fuzz targets share one instrumented build (build-asan/); the ThreadSanitizer build
# compiles the concurrency test alone (build-tsan/).
set -euo pipefail
cd "$(dirname "$0")/.."

stages="fast"
case "${1:-}" in
"") ;;
--all) stages="fast asan tsan fuzz" ;;
*)
    echo "usage: $0 [--all]" >&2
    exit 2
    ;;
esac
stages=${KESTIL_TEST_STAGES:-$stages}
budget=$((${KESTIL_TEST_BUDGET_MINUTES:-45} * 60))
begin=$(date +%s)
not_run=()
jobs=$(nproc 2>/dev/null || echo 2)

./scripts/setup.sh

# Editor tests need a display; a machine without one gets a virtual one.
display=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    display=(xvfb-run -a)
fi

for stage in $stages; do
    start=$(date +%s)
    left=$((budget - (start - begin)))
    echo "=== test stage: $stage (${left} s of the budget left)"
    status=0
    case "$stage" in
    fast)
        if command -v ccache >/dev/null 2>&1; then
            export CCACHE_BASEDIR="$PWD"
        fi
        cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build build -j"$jobs" --target kestil-test-targets
        (cd build && "${display[@]}" ctest --output-on-failure --timeout 600 -j"$jobs")
        ;;
    asan | tsan | fuzz)
        run_allowance=$([ "$stage" = asan ] && echo 600 || echo 300)
        if [ "$left" -le $((run_allowance + 120)) ]; then
            status=3
        else
            export BUILD_TIMEOUT=$((left - run_allowance)) RUN_TIMEOUT=$run_allowance
            case "$stage" in
            asan) "${display[@]}" ./scripts/sanitize.sh address || status=$? ;;
            tsan) "${display[@]}" ./scripts/sanitize.sh thread || status=$? ;;
            fuzz) ./scripts/fuzz.sh "${KESTIL_FUZZ_SECONDS:-30}" || status=$? ;;
            esac
        fi
        ;;
    *)
        echo "unknown test stage: $stage" >&2
        exit 2
        ;;
    esac
    if [ "$status" -eq 3 ]; then
        echo "=== test stage $stage NOT RUN: out of time budget"
        not_run+=("$stage")
        continue
    fi
    [ "$status" -eq 0 ] || exit "$status"
    echo "=== test stage $stage passed in $(($(date +%s) - start)) s"
done

if [ ${#not_run[@]} -gt 0 ]; then
    echo "=== stages NOT RUN for lack of time: ${not_run[*]}"
    exit 1
fi
echo "=== all stages passed in $(($(date +%s) - begin)) s"
