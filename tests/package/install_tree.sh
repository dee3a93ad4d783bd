#!/usr/bin/env bash
# What the README's install from a build tree puts in place: cmake --install
# of a tree built whole, into a scratch root, every file a desktop needs.
#   install_tree.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr/local >/dev/null
id=org.velk.AppGenerator
expected="./usr/local/bin/velk_app
./usr/local/lib/velk-app/backends/velk-x11.so
./usr/local/share/applications/$id.desktop
./usr/local/share/doc/velk-app/changelog.Debian.gz
./usr/local/share/doc/velk-app/copyright"
for size in 128 16 24 256 32 48 64; do
  expected+="
./usr/local/share/icons/hicolor/${size}x$size/apps/$id.png"
done
expected+="
./usr/local/share/lintian/overrides/velk-app
./usr/local/share/man/man1/velk_app.1.gz
./usr/local/share/metainfo/$id.metainfo.xml"
actual=$(cd "$root" && find . -type f | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  echo "FAIL: installed files differ from the list:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
"$root/usr/local/bin/velk_app" --version | grep -qx 'velk_app 1.0.0' || { echo "FAIL: the installed program"; exit 1; }
# With an X server named that is not there, the installed program finds its
# X11 module beside itself and the module says why.
why=$(DISPLAY=:65000 "$root/usr/local/bin/velk_app" 2>&1 >/dev/null || true)
grep -q 'The X server :65000 could not be reached' <<<"$why" ||
  { echo "FAIL: the installed program's X11 module: $why"; exit 1; }
echo ok
