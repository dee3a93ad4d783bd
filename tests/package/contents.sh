#!/usr/bin/env bash
# The Debian package as scripts/package.sh builds it: every file in its place
# and nothing else, the control fields, a stripped and hardened program, the
# desktop files valid and agreeing with each other, and lintian clean.
#   contents.sh DEB VERSION
set -euo pipefail
deb=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

id=org.velk.AppGenerator
dpkg-deb -x "$deb" "$work/root"
root=$work/root

# --- files -------------------------------------------------------------------
# (Sorted by path.)
expected="-rwxr-xr-x ./usr/bin/velk_app
-rw-r--r-- ./usr/lib/velk-app/backends/velk-x11.so
-rw-r--r-- ./usr/share/applications/$id.desktop
-rw-r--r-- ./usr/share/doc/velk-app/changelog.Debian.gz
-rw-r--r-- ./usr/share/doc/velk-app/copyright
-rw-r--r-- ./usr/share/icons/hicolor/128x128/apps/$id.png
-rw-r--r-- ./usr/share/icons/hicolor/16x16/apps/$id.png
-rw-r--r-- ./usr/share/icons/hicolor/24x24/apps/$id.png
-rw-r--r-- ./usr/share/icons/hicolor/256x256/apps/$id.png
-rw-r--r-- ./usr/share/icons/hicolor/32x32/apps/$id.png
-rw-r--r-- ./usr/share/icons/hicolor/48x48/apps/$id.png
-rw-r--r-- ./usr/share/icons/hicolor/64x64/apps/$id.png
-rw-r--r-- ./usr/share/lintian/overrides/velk-app
-rw-r--r-- ./usr/share/man/man1/velk_app.1.gz
-rw-r--r-- ./usr/share/metainfo/$id.metainfo.xml"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $6 }' | LC_ALL=C sort -k2)
[ "$actual" = "$expected" ] || bad "files differ from the list:
$(diff <(echo "$expected") <(echo "$actual") || true)"
owners=$(dpkg-deb -c "$deb" | awk '{ print $2 }' | sort -u)
[ "$owners" = "root/root" ] || bad "owners are $owners, not root/root"

# --- control -----------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velk-app ] || bad "Package is $(field Package)"
[ "$(field Version)" = "$version-1" ] || bad "Version is $(field Version), not $version-1"
[ "$(field Recommends)" = libdecor-0-plugin-1-cairo ] || bad "Recommends is '$(field Recommends)'"
# Failures are shown in the window itself: no message boxes, no zenity, no core fonts.
[ -z "$(field Suggests)" ] || bad "Suggests is '$(field Suggests)'"
# Found by dpkg-shlibdeps from the program's own libraries, versions included.
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for lib in libc6 libsdl2-2.0-0 libx11-6 libstdc++6; do
  grep -qxF "$lib" <<<"$depends" || bad "Depends lacks $lib: $(field Depends)"
done
# SDL is the X11 module's alone: the program maps none of it on Wayland.
readelf -dW "$root/usr/bin/velk_app" | grep -q 'NEEDED.*libSDL2' && bad "velk_app itself links SDL"
readelf -dW "$root/usr/lib/velk-app/backends/velk-x11.so" | grep -q 'NEEDED.*libSDL2' || bad "the X11 module does not link SDL"

# --- the program -------------------------------------------------------------
# The program and its X11 module, each stripped and hardened.
for bin in "$root/usr/bin/velk_app" "$root/usr/lib/velk-app/backends/velk-x11.so"; do
  what=$(basename "$bin")
  sections=$(readelf -SW "$bin")
  for s in .symtab .debug_info .comment; do
    grep -q " $s " <<<"$sections" && bad "$what keeps its $s section"
  done
  # (Outputs are kept before grep reads them: a grep -q that stops reading
  # early would fail the pipe.)
  header=$(readelf -hW "$bin") segments=$(readelf -lW "$bin") dynamic=$(readelf -dW "$bin")
  symbols=$(readelf --dyn-syms -W "$bin") texts=$(strings -a "$bin")
  grep -q 'Type: *DYN' <<<"$header" || bad "$what is not position-independent"
  grep -q GNU_RELRO <<<"$segments" || bad "$what has no RELRO segment"
  grep -q 'BIND_NOW' <<<"$dynamic" || bad "$what is not bound at load (no BIND_NOW)"
  grep -q __stack_chk_fail <<<"$symbols" || bad "$what is built without the stack protector"
  grep -q 'GCC: (' <<<"$texts" && bad "$what carries compiler idents"
done
bin=$root/usr/bin/velk_app texts=$(strings -a "$bin")

# --- desktop files -----------------------------------------------------------
desktop=$root/usr/share/applications/$id.desktop
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop" || bad "desktop-file-validate: $desktop"
appstreamcli validate --no-net "$metainfo" || bad "appstreamcli validate: $metainfo"
key() { sed -n "s/^$1=//p" "$desktop"; }
# From the menu VELK.APP lands in the home folder, whatever folder the
# launcher runs in: started by GLib's launcher from elsewhere, the program
# (a stand-in that notes its folder) runs in HOME.
mkdir "$work/bin" "$work/home" "$work/elsewhere"
printf '#!/bin/sh\npwd > "$HOME/ran-in"\n' > "$work/bin/velk_app"
chmod +x "$work/bin/velk_app"
(cd "$work/elsewhere" && env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" gio launch "$desktop") ||
  bad "gio could not launch $desktop"
for _ in $(seq 100); do [ -s "$work/home/ran-in" ] && break; sleep 0.1; done
[ "$(cat "$work/home/ran-in" 2>/dev/null)" = "$work/home" ] ||
  bad "from the launcher the program ran in '$(cat "$work/home/ran-in" 2>/dev/null)', not the home folder"
[ "$(key Terminal)" = false ] || bad "the launcher wants a terminal"
[ "$(key Icon)" = "$id" ] || bad "the launcher's icon is '$(key Icon)'"
# The window's class is the app id, so that a dock ties the window to the launcher.
[ "$(key StartupWMClass)" = "$id" ] || bad "the launcher's window class is '$(key StartupWMClass)'"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || bad "metainfo launches no $id.desktop"
grep -q "<release version=\"$version\"" "$metainfo" || bad "metainfo has no release $version"
for size in 16 24 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x$size/apps/$id.png
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x$size" ] || bad "icon $size is $(identify -format '%wx%h' "$icon")"
  # The banner's frame, in the VGA palette's red.
  [ "$(convert "$icon" -format '%[hex:p{0,0}]' info:)" = AA0000 ] || bad "icon $size has no red frame at its corner"
done

# --- manual, copyright, changelog ---------------------------------------------
man=$root/usr/share/man/man1/velk_app.1.gz
# A manual in section 6 is a game's, and a game's launcher says Game: this
# one says Utility, and its manual is a user command's.
grep -qx 'Categories=Utility;' "$desktop" || bad "the launcher's categories are $(key Categories)"
[ "$(zcat "$man" | sed -n 's/^\.TH [^ ]* \([^ ]*\) .*/\1/p')" = 1 ] || bad "the manual's section is not 1"
# Licences: the metainfo's are the copyright file's, and no address the
# project does not own (no screenshot or homepage on a made-up host).
grep -qx '  <project_license>MIT AND LicenseRef-Hershey AND OFL-1.1</project_license>' "$metainfo" ||
  bad "metainfo's licence is not the copyright file's Expat, Hershey and OFL-1.1: $(grep project_license "$metainfo")"
grep -qx 'License: Expat and Hershey and OFL-1.1' "$root/usr/share/doc/velk-app/copyright" ||
  bad "copyright's licences changed: the metainfo's must follow"
! grep -q 'https\?://' "$metainfo" || bad "metainfo names an address: $(grep -o 'https\?://[^<"]*' "$metainfo")"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man" 2>&1 >"$work/man.txt")
[ -z "$warnings" ] || bad "man page warnings: $warnings"
grep -q "velk-app $version" "$work/man.txt" || bad "the man page is not of version $version"
# Every message the program can end with is explained.
for msg in "Error initializing BGI driver" "Error initializing BGI font" "Error initializing graphics" \
           "Cannot create 'VELK.APP'" "Cannot write 'VELK.APP'" "The display was lost."; do
  grep -qxF "$msg" <<<"$texts" || bad "velk_app has no message '$msg'"
  grep -qF "$msg" "$work/man.txt" || bad "the man page does not explain '$msg'"
done
for section in NAME SYNOPSIS DESCRIPTION KEYS FILES "EXIT STATUS" DIAGNOSTICS ENVIRONMENT; do
  grep -q "^$section\$" "$work/man.txt" || bad "the man page has no $section"
done
copyright=$root/usr/share/doc/velk-app/copyright
grep -q '^License: Expat' "$copyright" || bad "copyright has no Expat licence text"
grep -q 'Hershey Fonts were originally created by Dr' "$copyright" || bad "copyright lacks the Hershey acknowledgement"
changelog=$(zcat "$root/usr/share/doc/velk-app/changelog.Debian.gz")
[[ "$changelog" == "velk-app ($version-1) "* ]] ||
  bad "changelog.Debian.gz does not start with $version-1"
# Failures show in the window, in the console font; there is no message box.
! grep -qi 'message box' <<<"$changelog" || bad "changelog.Debian.gz speaks of a message box"

# --- lintian -----------------------------------------------------------------
# A first upload closes no bug: the one tag a new package cannot avoid.
tags=$(lintian --pedantic -I --no-tag-display-limit "$deb" 2>/dev/null | grep -v ': initial-upload-closes-no-bugs ' || true)
[ -z "$tags" ] || bad "lintian --pedantic:
$tags"

[ "$fail" = 0 ] && echo "package contents, control, program, desktop files, manual and lintian: all as expected"
exit "$fail"
