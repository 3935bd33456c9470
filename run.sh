#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts the player with the given arguments. Without
# arguments it opens a demo recording, written into the build folder the first time (and after the demo changed).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$(nproc)"
if [ $# -gt 0 ]; then
  exec "$build/vantor2-player" "$@"
fi
demo="$build/demo.sd"
writer="$build/tools/demo_card/vantor2-demo-card"
# Written again when the tool that writes it or its camera streams changed since.
if [ ! -f "$demo" ] || [ -n "$(find "$writer" "$build/demo_media" -newer "$demo")" ]; then
  "$writer" "$demo"
fi
# A first start plays the demo's first recording at once.
[ -f "$build/Config.ini" ] || printf '[Config]\r\nAutoPlayFirstRecord=1\r\n' > "$build/Config.ini"
exec "$build/vantor2-player" -f "$demo"
