#!/usr/bin/env bash
# Builds the web page into build-web/site (or $1/site, $1 taken from the folder
# it is called in): the page, its script, the loader and the module, the
# manifest, icons and service worker (web/CMakeLists.txt). Prints the site's
# whole path last.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build-web}")
cd "$root"
bash scripts/setup.sh web
# Debian's emscripten needs Debian's JavaScript modules, which Node.js does not search by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cmake --preset web -B "$out" >/dev/null
cmake --build "$out" -j"$(nproc)" --target velk_site
echo "$out/site"
