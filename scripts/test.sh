#!/usr/bin/env bash
# Builds everything and runs the whole test suite, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer (built with clang, so that
# the libFuzzer targets build and run too).
#   test.sh          the whole suite, both builds
#   test.sh quick    the unit and replay tests only, in the normal build
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
cmake --preset test >/dev/null
cmake --build --preset test -j"$(nproc)"
if [ "${1:-}" = quick ]; then
  exec ctest --preset quick -j"$(nproc)"
fi
ctest --preset test -j"$(nproc)"

# Sanitizer reports go to files as well as failing the process (the asan test
# preset says where), so a report in a child process whose status a test
# expects to be 1 still fails the run.
reports="$PWD/build-asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$(nproc)"
status=0
ctest --preset asan -j"$(nproc)" || status=$?
if [ -n "$(ls -A "$reports")" ]; then
  for f in "$reports"/*; do
    echo "=== sanitizer report $f"
    cat "$f"
  done
  status=1
fi
exit "$status"
