#!/usr/bin/env bash
# Installs everything Tallyfold needs to build, run and test on Debian 12.
# Safe to run again: apt and npm skip what is already there.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev
  rapidjson-dev  # only the yardstick of one benchmark
  libbrotli-dev brotli
  libpoppler-glib-dev libcairo2-dev libturbojpeg0-dev  # PDF pages: read, drawn, stored as JPEG
  poppler-utils  # pdftoppm, the pattern page benchmark's reference
  libvips-dev    # yarn photos: decoding, cropping, scaling and JPEG encoding
  libvips-tools  # vipsthumbnail, the yarn photo benchmark's reference
  libseccomp-dev libfontconfig-dev  # the decoder worker: its system-call filter, the fonts it opens first
  libzip-dev liblzma-dev libzstd-dev libbz2-dev zlib1g-dev  # the zip container (libzip decodes BZIP2 through libbz2)
  zip unzip p7zip-full python3  # the zip tests make and check archives with real tools
  exfatprogs exfat-fuse  # the tests on an exFAT file system (names without case, refused characters)
  libgtk-3-dev libwebkit2gtk-4.1-dev
  webkit2gtk-driver xvfb xauth
  openbox  # a window manager for the end-to-end tests that maximise and minimise under Xvfb
  dbus-daemon x11-utils  # a session bus, and window lookups, for the end-to-end test of a second launch
  desktop-file-utils appstream
  fonts-noto-color-emoji  # the interface shows a few emoji (the empty project list's yarn ball)
)

missing=()
# Node.js (with its npm) may come from another source; Debian's is taken only when none is there.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The web interface and the end-to-end test runner take their packages from npm.
for dir in web tests/e2e; do
  if [ -f "$here/$dir/package.json" ]; then
    # Already installed from this lock file: nothing to do.
    if [ -f "$here/$dir/node_modules/.package-lock.json" ] &&
       [ "$here/$dir/package-lock.json" -ot "$here/$dir/node_modules/.package-lock.json" ]; then
      continue
    fi
    (cd "$here/$dir" && { [ -f package-lock.json ] && npm ci --no-audit --no-fund || npm install --no-audit --no-fund; })
  fi
done
