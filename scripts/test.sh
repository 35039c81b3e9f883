#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer (and the fuzz targets with clang), and runs
# every test (a virtual X display for the OpenGL tests, SDL's dummy audio
# driver, each fuzz target for 20 seconds).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh

build=${ZARVIK_BUILD_DIR:-build/asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARVIK_SANITIZE=ON
cmake --build "$build" -j"$(nproc)"
# The fuzz targets build with clang on their own; the tests labelled fuzz run them.
bash scripts/fuzz.sh

export SDL_AUDIODRIVER=dummy
export LIBGL_ALWAYS_SOFTWARE=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" \
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)" "$@"
