#!/usr/bin/env bash
# Starts Korvan with a demo program folder made by the synthetic firmware generator.
set -euo pipefail
build=${1:-build/release}
if [ ! -x "$build/src/app/Korvan" ]; then
  echo "Korvan is not built yet: the program frame has not landed." >&2
  exit 1
fi
demo="$build/demo"
if [ -x "$build/tools/make-demo" ]; then
  "$build/tools/make-demo" "$demo" >/dev/null
fi
image=""
[ -f "$demo/Firmwares/demo.bin" ] && image="$demo/Firmwares/demo.bin"
KORVAN_HOME="$(cd "$demo" 2>/dev/null && pwd || echo "$demo")" exec "$build/src/app/Korvan" $image
