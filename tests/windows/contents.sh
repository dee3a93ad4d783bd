#!/bin/sh
# What the Windows build hands out: velk_app.exe with its icon, version and
# manifest resources, linked statically (only system DLLs imported), and the
# zip with it, the README and the licences.
#   contents.sh EXE ZIP VERSION
set -eu
exe=$1 zip=$2 version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

dump=$(x86_64-w64-mingw32-objdump -p "$exe")
# Resource types: 3 icon, 14 icon group, 16 version, 24 manifest.
for id in 000003 00000e 000010 000018; do
  echo "$dump" | grep -q "Entry: ID: 0x$id," || fail "no resource of type 0x$id"
done
for dll in $(echo "$dump" | sed -n 's/^\tDLL Name: //p'); do
  case "$(echo "$dll" | tr A-Z a-z)" in
    kernel32.dll|user32.dll|gdi32.dll|msvcrt.dll|advapi32.dll|shell32.dll) ;;
    *) fail "imports $dll, which Windows does not bring" ;;
  esac
done
strings -el "$exe" | grep -qx "$version" || fail "no version $version in the version resource"
strings "$exe" | grep -q 'PerMonitorV2' || fail "the manifest does not ask for per-monitor DPI awareness"

list=$(unzip -Z1 "$zip")
for f in velk_app.exe README.txt LICENSE.txt licences/mingw-w64-runtime.txt licences/gcc-runtime.txt; do
  echo "$list" | grep -qx "velk_app-$version/$f" || fail "the zip lacks $f"
done
unzip -p "$zip" "velk_app-$version/velk_app.exe" | cmp -s - "$exe" || fail "the zip's exe is not the one built"
echo "ok"
