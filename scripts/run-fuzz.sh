#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (the project's own libraries built with clang-14, every
# one instrumented) and runs each for the given seconds (default 30), three at a time
# (FUZZ_JOBS), starting from the seeds fuzz/seeds/make_seeds.cpp writes, the regressions kept in
# fuzz/regressions/ and the corpus earlier runs kept. FUZZ_TARGETS="bmp srecord" picks targets.
# Crash inputs land in build/fuzz/artifacts, logs in build/fuzz/logs. Exits non-zero when any
# target crashed, leaked, timed out or broke a property.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
case $seconds in '' | *[!0-9]*) echo "usage: $0 [seconds-per-target]" >&2; exit 2 ;; esac
build=${FUZZ_BUILD:-build/fuzz}
jobs=${FUZZ_JOBS:-3}

scripts/install-deps.sh
CC=${CC:-clang-14} CXX=${CXX:-clang++-14} cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVAN_SANITIZE=ON -DKORVAN_FUZZ=ON -DKORVAN_BUILD_GUI=OFF -DKORVAN_BUILD_TESTS=OFF -DKORVAN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_all -j 3
bin="$build/fuzz"
"$bin/make_seeds" "$build/seeds" >/dev/null
mkdir -p "$build/corpus" "$build/artifacts" "$build/logs"

targets=${FUZZ_TARGETS:-$(cat "$bin/targets.txt")}

max_len() {
  local longest
  longest=$(find "$build/seeds/$1" -type f -printf '%s\n' 2>/dev/null | sort -n | tail -1)
  echo $(( ${longest:-0} > 16384 ? ${longest:-0} : 16384 ))
}

run_one() {
  local t=$1
  local corpus="$build/corpus/$t" dict=() kept=()
  mkdir -p "$corpus"
  [ -f "$build/seeds/$t.dict" ] && dict=(-dict="$build/seeds/$t.dict")
  [ -d "fuzz/regressions/$t" ] && kept=("fuzz/regressions/$t")
  # Leaks are reported too; a single input may take 25 s and 2.5 GiB at most. Inputs may be as
  # long as the longest seed (a generated image, a pack), 16 KiB at least.
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$bin/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -max_len="$(max_len "$t")" \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" "${dict[@]}" \
      "$corpus" "$build/seeds/$t" "${kept[@]}" >"$build/logs/$t.log" 2>&1
}

passed=0 failed=0
declare -A pids
order=()
for t in $targets; do
  if [ ! -x "$bin/fuzz_$t" ]; then
    echo "no such fuzz target: $t" >&2
    failed=$((failed + 1))
    continue
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_one "$t" &
  pids[$t]=$!
  order+=("$t")
done

for t in "${order[@]}"; do
  if wait "${pids[$t]}"; then status=ok; passed=$((passed + 1)); else status=FAILED; failed=$((failed + 1)); fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/logs/$t.log" | tail -1)
  printf '%-18s %-6s %8s s %12s executions %9s/s\n' "$t" "$status" "$seconds" "${runs:-?}" "${rate:-?}"
  if [ $status = FAILED ]; then
    grep -a -m1 -E '==ERROR: |ERROR: libFuzzer|runtime error|fuzz property broken|SUMMARY: ' "$build/logs/$t.log" | sed 's/^/    /' || true
    echo "    log: $build/logs/$t.log; input: $(ls -t "$build"/artifacts/"$t"-* 2>/dev/null | head -1)"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
