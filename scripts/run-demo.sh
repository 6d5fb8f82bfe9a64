#!/usr/bin/env bash
# Starts Korvan (or, with "snapvale", Snapvale) on a demo program folder written by the
# synthetic firmware generator. Only files that are missing or differ are written, and none while
# Korvan or Snapvale runs from the folder: the program then starts on the folder as it is.
set -euo pipefail
build=${1:-build/release}
program=${2:-korvan}
demo="$(mkdir -p "$build/demo" && cd "$build/demo" && pwd)"
written=1
"$build/tools/make-demo" "$demo" >/dev/null || {
  rc=$?
  [ "$rc" -eq 3 ] || exit "$rc"
  written=0
}
if [ "$program" = snapvale ]; then
  KORVAN_HOME="$demo" exec "$build/src/app/snapvale/Snapvale"
fi
# The program folder is the demo folder: the sound library built beside the program goes there
# too, linked only when the link is missing or leads elsewhere.
library="$build/src/app/korvan/ma3smwemu_gsm.so"
if [ "$written" = 1 ] && [ -f "$library" ]; then
  target="$(cd "$(dirname "$library")" && pwd)/ma3smwemu_gsm.so"
  [ "$(readlink "$demo/ma3smwemu_gsm.so" 2>/dev/null)" = "$target" ] || ln -sfn "$target" "$demo/"
fi
args=()
[ -f "$demo/Firmwares/demo.bin" ] && args=("$demo/Firmwares/demo.bin")
KORVAN_HOME="$demo" exec "$build/src/app/korvan/Korvan" "${args[@]}"
