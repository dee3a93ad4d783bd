#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libpng-dev libgtest-dev hershey-fonts-data
  clang libclang-rt-14-dev libbenchmark-dev libxtst-dev libxdamage-dev time
  xvfb xdotool x11-xserver-utils x11-utils imagemagick openbox
  emscripten chromium python3
)
# The machine may already carry its own Node.js; Debian's would clash with it.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
