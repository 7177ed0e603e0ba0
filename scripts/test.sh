#!/usr/bin/env bash
# Every test: installs what is missing, builds, and runs the whole suite through ctest (unit tests,
# rendered-audio checks, the renderer's command line, the host check of the built VST3 and LV2
# bundles, LV2 metadata validation, a short soak). Then, within a time budget, the suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, the concurrency test under ThreadSanitizer and the
# libFuzzer targets.
#
#   KESTIL_TEST_STAGES="fast asan tsan fuzz"   the stages to run, in this order (default: all four)
#   KESTIL_TEST_BUDGET_MINUTES=80               wall-clock budget for the whole run
#   KESTIL_FUZZ_SECONDS=30                      time per fuzz target
#
# Any failure fails the run. A later stage whose build cannot finish within what is left of the
# budget (each one compiles JUCE again with its instrumentation) is reported as NOT RUN, never as
# passed; the fast stage always runs.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=${KESTIL_TEST_STAGES:-fast asan tsan fuzz}
budget=$((${KESTIL_TEST_BUDGET_MINUTES:-80} * 60))
begin=$(date +%s)
not_run=()

./scripts/setup.sh

for stage in $stages; do
    start=$(date +%s)
    left=$((budget - (start - begin)))
    echo "=== test stage: $stage (${left} s of the budget left)"
    status=0
    case "$stage" in
    fast)
        ./scripts/build.sh
        (cd build && ctest --output-on-failure --timeout 1200 -j1)
        ;;
    asan | tsan | fuzz)
        run_allowance=$([ "$stage" = asan ] && echo 600 || echo 300)
        if [ "$left" -le $((run_allowance + 120)) ]; then
            status=3
        else
            export BUILD_TIMEOUT=$((left - run_allowance)) RUN_TIMEOUT=$run_allowance
            case "$stage" in
            asan) ./scripts/sanitize.sh address || status=$? ;;
            tsan) ./scripts/sanitize.sh thread || status=$? ;;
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
fi
echo "=== all stages that ran passed in $(($(date +%s) - begin)) s"
