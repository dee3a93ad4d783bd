#!/usr/bin/env bash
# Serves the built web page on http://localhost:${1:-8000}/ (build it first with scripts/web-build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
site=${2:-build-web/site}
[ -f "$site/index.html" ] || { echo "no page in $site: run bash scripts/web-build.sh first" >&2; exit 1; }
exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "${1:-8000}"
