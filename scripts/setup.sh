#!/usr/bin/env bash
# Installs what building and testing need, on Debian 12. Run as root, or with sudo available.
set -euo pipefail

# mate-backgrounds: photographs for scripts/demo.sh and the quality benchmark.
PACKAGES=(
  g++ cmake make pkg-config
  libgtest-dev libspng-dev libcli11-dev libstb-dev libimagequant-dev libgif-dev
  nlohmann-json3-dev
  dosbox xvfb xfonts-base xauth xdotool x11-apps imagemagick
  gdb pngquant netpbm valgrind
  clang libclang-rt-14-dev
  mate-backgrounds
  libcpp-httplib-dev chromium
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi

# The npm packages of npm/ (the WebAssembly DOSBox engines, the browser driver), pinned by its
# lock file; node and npm come from Debian when the machine has none.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q nodejs npm
fi
(cd "$(dirname "$0")/../npm" && npm ci --no-audit --no-fund --loglevel=error)
