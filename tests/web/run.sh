#!/usr/bin/env bash
# Builds the web page if needed, then runs the page's tests against it: the
# test files given, or all of them; with --prepare, none.
#   run.sh BUILD_DIR HEADLESS_PROGRAM [--prepare | TEST_FILE...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$1
export VELK_HEADLESS=$2

# Named from the folder it is called in, the build says where the site is by
# its whole path.
(cd "$(dirname "$build")" && bash "$root/scripts/web-build.sh" "$(basename "$build")") >"$build.log" 2>&1 ||
  { cat "$build.log"; exit 1; }
site=$(tail -n 1 "$build.log")
[ "$site" = "$(realpath "$build")/site" ] || { echo "FAIL: web-build.sh printed '$site' last, not the site's whole path"; exit 1; }
export VELK_SITE=$build/site

# Playwright's driver only, from the lock file (it never downloads a browser);
# the audit tool beside it is the benchmarks' (bench/lighthouse.sh).
if ! cmp -s "$here/package-lock.json" "$here/node_modules/.package-lock.json.copy" 2>/dev/null; then
  (cd "$here" && npm ci --omit=dev --no-audit --no-fund --loglevel=error)
  cp "$here/package-lock.json" "$here/node_modules/.package-lock.json.copy"
fi

cd "$here"
shift 2
[ "${1:-}" != --prepare ] || exit 0
[ $# -gt 0 ] || set -- ./*.test.mjs
exec node --test "$@"
