#!/bin/sh
# What the Windows build hands out: velk_app.exe with its icon, version and
# manifest resources, linked statically (only system DLLs imported), and the
# zip with it, a user's README in Windows line ends and the licences.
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
# The README is the user's, for Notepad: short, every line CR LF, and it
# says how to start, the keys, where the file goes, what to do on a failure
# and the licences.
text=$(mktemp)
trap 'rm -f "$text"' EXIT
unzip -p "$zip" "velk_app-$version/README.txt" > "$text"
[ "$(wc -c < "$text")" -lt 8000 ] || fail "the zip's README.txt is $(wc -c < "$text") bytes, not a user's short text"
[ "$(tr -cd '\n' < "$text" | wc -c)" = "$(grep -c "$(printf '\r')\$" "$text")" ] || fail "README.txt has lines not ended CR LF"
for part in "VELK Application Generator $version" "double-click velk_app.exe" "Alt+Enter" "Backspace" \
            "beside it" "%LOCALAPPDATA%\\velk" "VELK-N.APP" "MIT licence" "Open Font License 1.1" "LICENSE.txt"; do
  grep -qF "$part" "$text" || fail "README.txt does not say '$part'"
done
! grep -q 'scripts/\|cmake\|bash ' "$text" || fail "README.txt speaks of building it"
echo "ok"
