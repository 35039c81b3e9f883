#!/usr/bin/env bash
# Installs the Debian packages the project needs; only missing ones, so it is
# safe to run again.
#
#   bash scripts/setup.sh          what building, playing and testing need
#   bash scripts/setup.sh play     what building the programs and playing need
set -euo pipefail

# The programs, the demo data and the fonts the demo copies.
PLAY=(
  build-essential cmake pkg-config ninja-build
  libsdl1.2-dev
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libbullet-dev
  libfreetype-dev
  libpng-dev zlib1g-dev
  libogg-dev libvorbis-dev libsamplerate0-dev
  liblua5.2-dev
  libfltk1.3-dev
  fonts-dejavu-core fonts-ipafont-gothic
)
# The tests, the benchmarks, the fuzz targets (clang), the virtual display
# the drawing tests run on, Python for the model writer of docs/formats.md,
# which tests/docs runs, iptables, with which network tests lose packets
# in a network of their own (dropouts, dead links), and a FAT file system
# in user space for the test of a game folder on FAT (skipped without
# /dev/fuse).
TEST=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool
  fonts-dejavu-extra
  python3
  iptables
  fusefat dosfstools
)

case "${1:-all}" in
  play) PACKAGES=("${PLAY[@]}") ;;
  all) PACKAGES=("${PLAY[@]}" "${TEST[@]}") ;;
  *) echo "usage: bash scripts/setup.sh [play]" >&2; exit 2 ;;
esac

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
  apt="$(dirname "$0")/apt-get.sh"
  $SUDO bash "$apt" update
  $SUDO bash "$apt" install -y --no-install-recommends "${missing[@]}"
fi
