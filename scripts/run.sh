#!/usr/bin/env bash
# Builds the program and starts it in a window, in the directory this was
# started from, so that VELK.APP lands there.
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
cmake --preset run >/dev/null
cmake --build --preset run -j"$(nproc)"
program=$PWD/build-run/velk_app
cd "$here"
exec "$program" "$@"
