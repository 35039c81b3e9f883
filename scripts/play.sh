#!/usr/bin/env bash
# Installs what is missing, builds the Release programs and starts the game on
# the demo data folder beside them (build/release/bin). Arguments go to the
# game: none to play alone, or handle name, port and host to play online.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh play

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target play -j"$(nproc)"

# The game writes its messages into stdout.txt and stderr.txt beside itself;
# what went to its error stream (an error, or that sound is off) is shown
# once it ends.
game="$build/bin/zarvik"
status=0
"$game" "$@" || status=$?
if [ -s "$build/bin/stderr.txt" ]; then
  cat "$build/bin/stderr.txt" >&2
fi
exit "$status"
