#!/usr/bin/env bash
# scripts/package.sh into DIR; its output's last line must be the package DEB.
#   build.sh SOURCE DIR DEB
set -euo pipefail
src=$1 dir=$2 deb=$3
rm -f "$dir"/velk-app_*.deb
out=$(bash "$src/scripts/package.sh" "$dir")
last=${out##*$'\n'}
[ "$last" = "$deb" ] || { echo "FAIL: package.sh's last line is '$last', not $deb"; exit 1; }
[ -f "$deb" ] || { echo "FAIL: no $deb"; exit 1; }
echo "built $deb"
