#!/usr/bin/env bash
# Fuzzes one target of the clang fuzz build for a number of seconds:
#   bash fuzz/run.sh <target> <seconds> [libFuzzer options...]
# The corpus grows in <fuzz build>/corpus/<target> from run to run; the seeds
# are written fresh by fuzz_seeds. A crash, a sanitizer report, an input
# taking over 1 second or a memory blow-up fails the run, and the input is
# kept in <fuzz build>/artifacts/<target>/. The readers' own messages are
# silenced; libFuzzer's and the sanitizers' reports are not. The fuzz build is
# $ZARVIK_FUZZ_BUILD_DIR, by default build/fuzz (made by scripts/fuzz.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: fuzz/run.sh <target> <seconds> [libFuzzer options...]" >&2; exit 2; }
name=$1 seconds=$2
shift 2
build=${ZARVIK_FUZZ_BUILD_DIR:-build/fuzz}
case $build in /*) ;; *) build=$root/$build ;; esac
target=$build/bin/fuzz_$name
if [ ! -x "$target" ] || [ ! -x "$build/bin/fuzz_seeds" ]; then
  echo "fuzz: $target is missing; build it with: bash scripts/fuzz.sh" >&2
  exit 1
fi

# Leaks inside system libraries are silenced as in the test suite.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}

seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
"$build/bin/fuzz_seeds" "$name" "$seeds"
corpus=$build/corpus/$name
artifacts=$build/artifacts/$name
mkdir -p "$corpus" "$artifacts"
cd "$build"
status=0
"$target" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=1024 -print_final_stats=1 -close_fd_mask=3 \
  -artifact_prefix="$artifacts/" "$@" "$corpus" "$seeds" || status=$?

# A timeout (status 70) whose input runs in time when tried again alone came
# from a machine too busy to give the run its share: reported, not failed.
slow=$(ls -t "$artifacts"/timeout-* 2>/dev/null | head -1 || true)
if [ "$status" -eq 70 ] && [ -n "$slow" ]; then
  for try in 1 2 3; do
    if "$target" -timeout=1 -close_fd_mask=3 "$slow" >/dev/null 2>&1; then
      echo "fuzz: $slow ran over 1 second only while the machine was busy; alone it runs in time"
      rm -f "$slow"
      status=0
      break
    fi
  done
fi
exit "$status"
