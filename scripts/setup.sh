#!/usr/bin/env bash
# Installs from Debian's packages what the caller needs:
#   bash scripts/setup.sh NEED...   (no NEED: test, which is everything)
#
#   run      build and run the window program (scripts/run.sh, cmake -DBUILD_TESTING=OFF)
#   web      build and serve the web page (scripts/web-build.sh, web-serve.sh)
#   bench    build and take the benchmarks (bench/run.sh)
#   package  build the Debian package (scripts/package.sh)
#   windows  cross-compile the Windows program (scripts/windows-build.sh)
#   test     everything the test suite uses: all of the above and the test tools
set -euo pipefail

# The tools a cross build makes on the build machine first (fonts, icon); the
# console font a failure is shown in comes from console-setup-linux.
need_host_tools=(
  build-essential cmake pkg-config libpng-dev hershey-fonts-data console-setup-linux
)
need_run=(
  "${need_host_tools[@]}"
  libsdl2-dev libx11-dev
  # The picture sent to the X window (MIT-SHM), and the display its first
  # window opens on (RandR).
  libxext-dev libxrandr-dev
  # The window on Wayland, a client of our own: its frame through libdecor
  # (whose cairo plugin draws the title bar), keys through xkbcommon, the
  # pointer's arrow read from the cursor theme by libXcursor.
  libwayland-dev libdecor-0-dev libdecor-0-plugin-1-cairo libxkbcommon-dev libxcursor-dev
  # Screen readers: AT-SPI2 over D-Bus with sd-bus.
  libsystemd-dev
)
need_web=(
  "${need_host_tools[@]}" emscripten binaryen python3
  # The site's gzip copies, 6% smaller than gzip's.
  zopfli
)
# The machine may already carry its own Node.js; Debian's would clash with it.
command -v node >/dev/null || need_web+=(nodejs)
need_windows=(
  "${need_host_tools[@]}" g++-mingw-w64-x86-64-posix
)
need_package=(
  "${need_run[@]}" dpkg-dev
)
need_bench=(
  "${need_run[@]}" libbenchmark-dev libxtst-dev libxdamage-dev xvfb time
  # The window on a Wayland compositor nested in Xvfb, and the bare client
  # it is measured against (xdg-shell's protocol for it).
  weston wayland-protocols
  # The web page's CPU, in a browser.
  "${need_web[@]}" chromium
  # The Windows program's CPU, under wine.
  "${need_windows[@]}" wine wine64 xdotool
  # The window while Orca reads it.
  dbus at-spi2-core orca speech-dispatcher libglib2.0-bin
)
# Everything the others need, and the tools of the tests themselves.
need_test=(
  "${need_run[@]}" "${need_web[@]}" "${need_windows[@]}" "${need_package[@]}" "${need_bench[@]}"
  git libgtest-dev clang libclang-rt-14-dev
  # X sessions for the window tests, and a Wayland one beside them.
  xvfb xdotool x11-xserver-utils x11-utils imagemagick openbox strace xclip
  weston xwayland
  # The Wayland selection, for the paste test.
  wl-clipboard
  # The Windows program run, and its zip opened.
  wine wine64 unzip
  # The web page in Firefox too, driven over WebDriver BiDi.
  firefox-esr
  # The package checked and installed into a throwaway Debian root.
  lintian appstream desktop-file-utils man-db debootstrap
  # The launcher started as a desktop starts it (gio launch).
  libglib2.0-bin
  # Screen readers: a session bus, the accessibility bus and registry, the
  # tree read from Python, Orca itself speaking into a file.
  dbus at-spi2-core python3-pyatspi python3-dbus python3-gi orca speech-dispatcher
)
if ! command -v npm >/dev/null; then
  need_bench+=(npm)
  need_test+=(npm)
fi

[ $# -gt 0 ] || set -- test
packages=()
for need in "$@"; do
  case "$need" in
    run) packages+=("${need_run[@]}") ;;
    web) packages+=("${need_web[@]}") ;;
    bench) packages+=("${need_bench[@]}") ;;
    package) packages+=("${need_package[@]}") ;;
    windows) packages+=("${need_windows[@]}") ;;
    test) packages+=("${need_test[@]}") ;;
    *) echo "setup.sh: unknown need '$need' (run, web, bench, package, windows, test)" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
# Another install already running (a second build beside this one) is waited
# for rather than failed on.
lock=(-o DPkg::Lock::Timeout=900)
"${sudo[@]}" apt-get "${lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
