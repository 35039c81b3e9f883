#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) into build/fuzz, or $ZARVIK_FUZZ_BUILD_DIR.
# With a target name, then fuzzes it (see fuzz/run.sh):
#   bash scripts/fuzz.sh [<target> [<seconds, default 600>] [libFuzzer options...]]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${ZARVIK_FUZZ_BUILD_DIR:-build/fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZARVIK_FUZZ=ON -DZARVIK_TESTS=OFF -DZARVIK_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_all -j"${ZARVIK_JOBS:-$(nproc)}"

if [ $# -gt 0 ]; then
  name=$1
  seconds=${2:-600}
  shift $(( $# >= 2 ? 2 : 1 ))
  exec bash fuzz/run.sh "$name" "$seconds" "$@"
fi
