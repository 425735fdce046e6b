#!/usr/bin/env bash
# Installs what is missing, builds warning-free and runs every test and the layer check, and the tests
# of the running reader and of live web views a second time on two loaded cores; runs every fuzz
# target briefly and the test suite under the sanitizers. A test that fails once fails the run.
#
#   QS_FUZZ_SECONDS=N    seconds per fuzz target (default 3)
#   QS_SKIP_SANITIZERS=1 leaves out the ASan/UBSan and TSan runs (they are left out by themselves on
#                        machines with fewer than 4 cores, where they would take too long)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/compiler-cache.sh
jobs=$(nproc)

bash scripts/install-deps.sh
python3 scripts/check-layers.py
python3 scripts/check-plain-text.py
python3 scripts/check-html-text.py
python3 scripts/check-doc-names.py
bash scripts/format.sh --check

cmake -S . -B build -G Ninja -DQS_WERROR=ON -DQS_BUILD_TESTS=ON -DQS_BUILD_BENCH=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"

sanitizers=1
if [ "${QS_SKIP_SANITIZERS:-0}" = 1 ]; then
  echo "sanitizer runs: skipped (QS_SKIP_SANITIZERS=1)"
  sanitizers=0
elif [ "$jobs" -lt 4 ]; then
  echo "sanitizer runs: skipped on a machine with $jobs cores (run scripts/sanitize.sh by hand)"
  sanitizers=0
fi

# The tests of the running reader that wait on its event loop, and those of live web views (label
# eventloop), once more on a loaded machine: six at a time on two cores, so that the browser engine,
# the window system and the reader's timers answer late and out of their usual order. Waits that
# assume an order show here. On four cores or more this pass runs beside the fuzz targets' and the
# sanitizer trees' builds, which take the other cores; with fewer it runs alone first.
cores=$(python3 -c 'import os; print(" ".join(map(str, sorted(os.sched_getaffinity(0)))))')
read -r -a cores <<< "$cores"
two_cores="${cores[0]},${cores[1]:-${cores[0]}}"
two_core_pass() {
  taskset -c "$two_cores" ctest --test-dir build --output-on-failure --no-tests=error -j6 -L eventloop
}
if [ "${#cores[@]}" -lt 4 ]; then
  two_core_pass
  bash scripts/fuzz.sh "${QS_FUZZ_SECONDS:-3}"
  [ "$sanitizers" = 0 ] || bash scripts/sanitize.sh
  exit 0
fi

other_cores=$(IFS=,; echo "${cores[*]:2}")
echo "== second pass on cores $two_cores (log: build/two-core-pass.log), builds beside it on cores $other_cores"
two_core_pass > build/two-core-pass.log 2>&1 &
pass=$!
# Each script takes as many jobs as it has cores (nproc counts those it may run on).
builds=0
taskset -c "$other_cores" bash scripts/fuzz.sh "${QS_FUZZ_SECONDS:-3}" || builds=1
if [ "$sanitizers" = 1 ] && [ "$builds" = 0 ]; then
  taskset -c "$other_cores" bash scripts/sanitize.sh all build || builds=1
fi
passed=0
wait "$pass" || passed=1
echo "== second pass on two cores:"
if [ "$passed" = 0 ]; then
  tail -n 5 build/two-core-pass.log
else
  cat build/two-core-pass.log
  echo "the second pass on two cores failed (log: build/two-core-pass.log)"
  exit 1
fi
[ "$builds" = 0 ] || exit 1

[ "$sanitizers" = 0 ] || bash scripts/sanitize.sh all run
