#!/usr/bin/env bash
# Makes a game folder of one's own: the programs and the demo data folder
# copied into <folder>, which must not exist yet or be empty. The programs
# are copies, not links: the game finds its data beside the file that
# /proc/self/exe names, so a link would run the demo's folder.
#
#   bash scripts/copy-game.sh <folder>
#       builds the Release programs when needed (as scripts/play.sh does)
#       and copies build/release/bin
#   bash scripts/copy-game.sh --from <bin folder> <folder>
#       copies another build's programs folder as it is, building nothing
#
# What a game writes beside itself while it runs (stdout.txt, stderr.txt,
# .zarvik/ with conf.dat and net.txt, screenshots, the demo's options.txt
# and best.txt, and the hidden leftovers of killed writes, such as
# .options.txt.tmp-XXXXXX, in any folder) is not copied: the new game
# starts with its own.
set -euo pipefail

usage() {
  echo "usage: bash scripts/copy-game.sh [--from <bin folder>] <folder>" >&2
  exit 2
}

from=""
if [ "${1:-}" = "--from" ]; then
  [ $# -eq 3 ] && [ -n "$2" ] || usage
  from=$2
  shift 2
fi
[ $# -eq 1 ] || usage
target=$1
[ -n "$target" ] || usage

if [ -e "$target" ] && [ ! -d "$target" ]; then
  echo "copy-game: $target exists and is not a folder" >&2
  exit 1
fi
if [ -d "$target" ] && [ -n "$(ls -A "$target")" ]; then
  echo "copy-game: $target is not empty; name a new folder" >&2
  exit 1
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "$from" ]; then
  (
    cd "$root"
    bash scripts/setup.sh play
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build/release --target play -j"$(nproc)"
  )
  from="$root/build/release/bin"
fi
if [ ! -x "$from/zarvik" ] || [ ! -f "$from/scene.lua" ]; then
  echo "copy-game: $from holds no game (zarvik and scene.lua)" >&2
  exit 1
fi

mkdir -p "$target"
shopt -s dotglob nullglob
for entry in "$from"/*; do
  name=$(basename "$entry")
  case "$name" in
    stdout.txt | stderr.txt | .zarvik | options.txt | best.txt | .tmp-*) continue ;;
    [0-9][0-9][0-9].png | [0-9][0-9][0-9][0-9]*.png) continue ;;
  esac
  cp -R -- "$entry" "$target/"
done
# Leftovers of killed writes: ".<name>.tmp-XXXXXX", ".tmp-<hash>-XXXXXX".
find "$target" -type f \( -name '.*.tmp-??????' -o -name '.tmp-????????????????-??????' \) -delete
echo "copy-game: made $target; run $target/zarvik"
