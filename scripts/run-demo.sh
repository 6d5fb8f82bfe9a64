#!/usr/bin/env bash
# Starts Korvan with a demo program folder written by the synthetic firmware generator.
set -euo pipefail
build=${1:-build/release}
if [ ! -x "$build/src/app/Korvan" ]; then
  echo "Korvan has not been built in $build." >&2
  exit 1
fi
demo="$(mkdir -p "$build/demo" && cd "$build/demo" && pwd)"
"$build/tools/make-demo" "$demo" >/dev/null
args=()
[ -f "$demo/Firmwares/demo.bin" ] && args=("$demo/Firmwares/demo.bin")
KORVAN_HOME="$demo" exec "$build/src/app/Korvan" "${args[@]}"
