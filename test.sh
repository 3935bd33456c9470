#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test build and runs every test headless. The tests that need an X
# server (label xvfb) are left to .ci/run, which starts one.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTOR2_SANITIZE=ON -DVANTOR2_TESTS=ON -DVANTOR2_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"
# Silent: the tests play into the null sound device and never wait for a sound server.
export QT_QPA_PLATFORM=offscreen VANTOR2_NO_DEVICES=1 VANTOR2_SOUND=null
ctest --test-dir "$build" --label-exclude 'xvfb|sound_e2e' --output-on-failure --parallel "$(nproc)" --timeout 600
