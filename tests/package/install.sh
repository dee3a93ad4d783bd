#!/usr/bin/env bash
# The package installed with apt into a throwaway Debian 12 root (debootstrap,
# chroot), the program run there with no display, then purged.
#   install.sh DEB CACHE    (CACHE: a folder kept between runs)
# Exits 77 (skipped) when not root: debootstrap and chroot need it.
set -euo pipefail
deb=$1 cache=$2
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: installing into a debootstrap'ed Debian 12 root needs root"
  exit 77
fi
mkdir -p "$cache/archives"
base=$cache/bookworm-minbase.tar
work=$(mktemp -d "$cache/root.XXXXXX")
root=$work/root
cleanup() {
  mountpoint -q "$root/proc" && umount "$root/proc"
  rm -rf "$work"
}
trap cleanup EXIT
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# A fresh minimal Debian 12 once, kept as a tarball; each run unpacks a copy.
if [ ! -f "$base" ]; then
  echo "making the Debian 12 root (once, kept in $base)"
  debootstrap --variant=minbase bookworm "$work/new" >"$work/debootstrap.log" 2>&1 ||
    { cat "$work/debootstrap.log"; exit 1; }
  rm -f "$work"/new/var/cache/apt/archives/*.deb
  tar -C "$work/new" -cf "$base.part" . && mv "$base.part" "$base"
  rm -rf "$work/new"
fi
mkdir "$root"
tar -C "$root" -xf "$base"
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# The libraries it depends on, downloaded once.
cp "$cache"/archives/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
cp "$deb" "$root/tmp/"
name=$(basename "$deb")

apt_log=$work/apt.log
if ! in_root apt-get update -qq >"$apt_log" 2>&1 ||
   ! DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -q "/tmp/$name" >>"$apt_log" 2>&1; then
  cat "$apt_log"
  exit 1
fi
cp "$root"/var/cache/apt/archives/*.deb "$cache/archives/" 2>/dev/null || true

status=$(in_root dpkg-query -W -f='${Status}' velk-app)
[ "$status" = "install ok installed" ] || bad "velk-app is '$status' after apt install"
plugin=$(in_root dpkg-query -W -f='${Status}' libdecor-0-plugin-1-cairo 2>/dev/null || true)
[ "$plugin" = "install ok installed" ] || bad "apt did not bring the recommended libdecor plugin"
files=$(in_root dpkg -L velk-app)

# No display in the root: the program says so on stdout and exits with 1.
set +e
out=$(in_root sh -c 'cd /tmp && exec velk_app' 2>"$work/stderr")
code=$?
set -e
[ "$code" = 1 ] || bad "velk_app exited with $code, not 1 (stderr: $(cat "$work/stderr"))"
[ "$out" = "Error initializing graphics" ] || bad "velk_app printed '$out'"
[ ! -e "$root/tmp/VELK.APP" ] || bad "velk_app wrote VELK.APP without a display"
# An X server named but not there: the X11 module is found where the package
# put it, with its libraries, and says why (not that it could not be loaded).
set +e
out=$(in_root env DISPLAY=:99 sh -c 'cd /tmp && exec velk_app' 2>"$work/stderr")
code=$?
set -e
[ "$code" = 1 ] && [ "$out" = "Error initializing graphics" ] ||
  bad "with DISPLAY=:99 velk_app exited with $code and printed '$out'"
grep -q 'The X server :99 could not be reached' "$work/stderr" ||
  bad "with DISPLAY=:99 the X11 module did not run: $(cat "$work/stderr")"

DEBIAN_FRONTEND=noninteractive in_root apt-get purge -y -q velk-app >"$apt_log" 2>&1 || { cat "$apt_log"; exit 1; }
left=$(in_root dpkg-query -W -f='${Status}' velk-app 2>/dev/null || true)
[ -z "$left" ] || [ "$left" = "unknown ok not-installed" ] || bad "velk-app is '$left' after purge"
while read -r f; do
  [ -f "$root$f" ] && bad "purge left $f"
done <<<"$files"

[ "$fail" = 0 ] && echo "installed with apt into Debian 12, ran without a display and with an absent X server (failure 3), purged: as expected"
exit "$fail"
