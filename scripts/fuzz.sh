#!/usr/bin/env bash
# Builds every libFuzzer target with clang (build-fuzz) and runs each one for a few seconds over its
# seed corpus in fuzz/corpus/<target>/. Fails on any crash, sanitizer report, leak or timeout.
#   scripts/fuzz.sh [seconds per target, default 5]
# QS_FUZZ_PARALLEL sets how many targets run at once (default: half the cores).
# QS_FUZZ_SEED picks the fuzzer's random seed (default 1, so that a run of the test command explores
# the same inputs each time and fails only on a change of the code; 0 lets libFuzzer choose).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/compiler-cache.sh
seconds=${1:-5}
seed=${QS_FUZZ_SEED:-1}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then echo "usage: $0 [seconds per target, at least 1]" >&2; exit 2; fi
build=build-fuzz
jobs=${QS_FUZZ_JOBS:-$(nproc)}

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DQS_BUILD_FUZZ=ON -DQS_BUILD_TESTS=OFF \
  -DQS_BUILD_BENCH=OFF -DQS_BUILD_LIBRARY=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target qs_fuzzers -j"$jobs"

artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"

# One target's run; its verdict goes to $artifacts/<name>.verdict.
run_fuzzer() { # fuzzer
  local fuzzer=$1 name work log dict
  name=$(basename "$fuzzer")
  # New inputs go to a scratch copy, so the committed seeds stay as they are.
  work=$(mktemp -d)
  if [ -d "fuzz/corpus/$name" ]; then cp -R "fuzz/corpus/$name/." "$work/"; fi
  # Inputs that once crashed a reader run again every time.
  if [ -d "fuzz/regressions/$name" ]; then cp -R "fuzz/regressions/$name/." "$work/"; fi
  log="$artifacts/$name.log"
  dict=()
  if [ -f "fuzz/$name.dict" ]; then dict=(-dict="fuzz/$name.dict"); fi
  if UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$fuzzer" -max_total_time="$seconds" -seed="$seed" -timeout=10 \
       -rss_limit_mb=2048 -artifact_prefix="$artifacts/$name-" "${dict[@]}" "$work" > "$log" 2>&1; then
    echo "fuzz $name: ok ($(grep -Eo '#[0-9]+' "$log" | tail -1 | tr -d '#') runs in ${seconds}s)" > "$artifacts/$name.verdict"
  else
    { echo "fuzz $name: FAILED (log: $log)"; tail -n 40 "$log"; } > "$artifacts/$name.verdict"
  fi
  rm -rf "$work"
}

# The targets run side by side, half as many at once as there are cores (QS_FUZZ_PARALLEL), each for
# its full time; the verdicts are printed in the targets' order.
parallel=${QS_FUZZ_PARALLEL:-$(( jobs > 1 ? jobs / 2 : 1 ))}
fuzzers=()
for fuzzer in "$build"/fuzz/bin/*; do
  [ -x "$fuzzer" ] && fuzzers+=("$fuzzer")
done
running=0
for fuzzer in "${fuzzers[@]}"; do
  rm -f "$artifacts/$(basename "$fuzzer").verdict"
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_fuzzer "$fuzzer" &
  running=$((running + 1))
done
wait
status=0
for fuzzer in "${fuzzers[@]}"; do
  verdict="$artifacts/$(basename "$fuzzer").verdict"
  if [ -f "$verdict" ]; then cat "$verdict"; else echo "fuzz $(basename "$fuzzer"): FAILED (no verdict)"; fi
  if [ ! -f "$verdict" ] || ! head -n 1 "$verdict" | grep -q ': ok ('; then status=1; fi
done
exit $status
