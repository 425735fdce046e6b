#!/usr/bin/env bash
# What a reader feels of the window thread, side by side in one run (bench/app/Feel_bench.cpp): the
# wake-ups at rest with the note editor and with the go-to field holding the keys, the window
# thread's processor time per typed reference by step, the renderer's per go-to typed and sent at
# once, and the longest stall of each sub-pane's first show. Each run is a new reader in a new home on
# an X server of its own (Xvfb and a window manager, as a desktop shows it).
#
#   bench/reader_feel.sh                       one run of the build's benchmark
#   bench/reader_feel.sh OTHER_BINARY [ROUNDS] runs OTHER_BINARY (another build's bench_app_Feel_bench,
#                                              e.g. a copy made before a change) and this build's in
#                                              turn, ROUNDS times each (2), on the same machine in the
#                                              same minutes, and prints each run's table and the load
#
# QS_BUILD_DIR picks the build folder (default build); the QS_FEEL_* variables of the benchmark go
# through (QS_FEEL_REST, QS_FEEL_SETTLE, QS_FEEL_ROUNDS, QS_FEEL_KEY_MS, QS_FEEL_RETURN_MS,
# QS_FEEL_PROFILE for the data of years of use), and
# arguments after -- go to each run (e.g. -- --benchmark_filter=Rest).
set -u
cd "$(dirname "$0")/.." || exit 1
BUILD=${QS_BUILD_DIR:-build}
case $BUILD in /*) ;; *) BUILD="$PWD/$BUILD" ;; esac
THIS="$BUILD/bench/app/bench_app_Feel_bench"
OTHER=
ROUNDS=2
if [ $# -gt 0 ] && [ "$1" != -- ]; then OTHER=$(realpath "$1"); shift; fi
if [ $# -gt 0 ] && [ "$1" != -- ]; then ROUNDS=$1; shift; fi
[ "${1:-}" = -- ] && shift
[ -x "$THIS" ] || { echo "no $THIS: cmake --build $BUILD --target bench_app_Feel_bench" >&2; exit 1; }

run() {
    local label=$1 binary=$2
    shift 2
    echo "== $label ($binary), $(date -u +%H:%M:%S) UTC, load $(cut -d' ' -f1-3 /proc/loadavg)"
    xvfb-run -a -s "-screen 0 1600x1000x24" sh -c '
        (command -v openbox >/dev/null && openbox >/dev/null 2>&1 &)
        sleep 0.5
        exec env QT_QPA_PLATFORM=xcb QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox ${QTWEBENGINE_CHROMIUM_FLAGS:-}" "$@"' \
        feel "$binary" --benchmark_counters_tabular=true "$@" 2>/dev/null |
        grep -E '^(Feel|FirstShow|Typed|Rest|Benchmark|-)'
}

if [ -z "$OTHER" ]; then
    run "this build" "$THIS" "$@"
    exit 0
fi
for round in $(seq 1 "$ROUNDS"); do
    run "other build, round $round" "$OTHER" "$@"
    run "this build, round $round" "$THIS" "$@"
done
