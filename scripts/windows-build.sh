#!/usr/bin/env bash
# Cross-compiles the Windows program with mingw-w64: a static velk_app.exe
# and a zip with it, the README and the licences. Prints the executable's
# path as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh windows
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)" >/dev/null
ls build-windows/velk_app-*-windows-x86_64.zip
echo "$PWD/build-windows/velk_app.exe"
