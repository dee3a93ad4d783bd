#!/usr/bin/env bash
# Builds the program and starts it in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build-run -j"$(nproc)" --target velk_app
exec ./build-run/velk_app
