#!/usr/bin/env bash
# Installs every Debian package the build, the programs, the tests and the
# benchmarks need. Safe to run again: only missing packages are installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build
  libsdl1.2-dev
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libbullet-dev
  libfreetype-dev
  libpng-dev zlib1g-dev
  libogg-dev libvorbis-dev libsamplerate0-dev
  liblua5.2-dev
  libfltk1.3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool
  fonts-dejavu-core fonts-dejavu-extra fonts-ipafont-gothic
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
