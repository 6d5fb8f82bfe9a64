#!/usr/bin/env bash
# Runs every benchmark program of a Release build; further arguments go to each program (for
# example --benchmark_filter=...). Each program prints one "RATIO" line per comparison, with its
# goal or "for reading", and one "DIGEST" line per output; a summary of all of them follows at the
# end, with the load average the figures were taken under.
set -euo pipefail
build=${1:-build/release}
shift || true
found=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")" | tee -a "$log"
  "$b" "$@" 2>&1 | tee -a "$log" || echo "$(basename "$b") failed" | tee -a "$log"
done
[ $found = 1 ] || { echo "No benchmarks built."; exit 0; }
echo
echo "== Summary (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
awk '/^== /{name=$2} /^RATIO /{print name ": " $0}' "$log"
awk '/^== /{name=$2} /^DIGEST /{print name ": " $0}' "$log"
# A held line ends in its goal and verdict; a line for reading has neither and counts as neither.
held=$(grep -cE '^RATIO .* goal [<>]= [0-9.]+ (ok|MISSED) +\(' "$log" || true)
missed=$(grep -cE '^RATIO .* goal [<>]= [0-9.]+ MISSED +\(' "$log" || true)
reading=$(grep -cE '^RATIO .* for reading +\(' "$log" || true)
echo "$held ratios with a goal, $missed missed; $reading for reading"
