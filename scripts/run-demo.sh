#!/usr/bin/env bash
# Starts Korvan (or, with "snapvale", Snapvale) on a demo program folder written by the
# synthetic firmware generator.
set -euo pipefail
build=${1:-build/release}
program=${2:-korvan}
demo="$(mkdir -p "$build/demo" && cd "$build/demo" && pwd)"
"$build/tools/make-demo" "$demo" >/dev/null
if [ "$program" = snapvale ]; then
  KORVAN_HOME="$demo" exec "$build/src/app/snapvale/Snapvale"
fi
# The program folder is the demo folder: the sound library built beside the program goes there too.
[ -f "$build/src/app/korvan/ma3smwemu_gsm.so" ] && ln -sf "$(cd "$build/src/app/korvan" && pwd)/ma3smwemu_gsm.so" "$demo/"
args=()
[ -f "$demo/Firmwares/demo.bin" ] && args=("$demo/Firmwares/demo.bin")
KORVAN_HOME="$demo" exec "$build/src/app/korvan/Korvan" "${args[@]}"
