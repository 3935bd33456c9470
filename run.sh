#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts the player with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$(nproc)"
exec "$build/vantor2-player" "$@"
