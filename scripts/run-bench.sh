#!/usr/bin/env bash
# Runs every benchmark program of a Release build; further arguments go to each program (for
# example --benchmark_filter=...). Each program prints its ratios against the peer programs.
set -euo pipefail
build=${1:-build/release}
shift || true
found=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" "$@"
done
[ $found = 1 ] || echo "No benchmarks built."
