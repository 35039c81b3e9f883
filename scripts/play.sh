#!/usr/bin/env bash
# Installs what is missing, builds the Release programs and starts the game on
# the demo data folder.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"

game="$build/bin/zarvik"
if [ -x "$game" ]; then
  exec "$game" "$@"
fi
echo "Built the engine libraries in $build; the game program zarvik is not part of this build yet."
