#!/usr/bin/env bash
# Builds the program and starts it in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
cmake --preset run >/dev/null
cmake --build --preset run -j"$(nproc)"
exec ./build-run/velk_app
