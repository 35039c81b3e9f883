#!/usr/bin/env bash
# Runs apt-get with its arguments, non-interactively, waiting up to ten
# minutes for another apt to finish first: a fresh machine often updates
# itself at boot. apt-get waits for dpkg's lock when asked, but not for the
# package lists' lock, so a run that failed on a lock is tried again.
#
#   bash scripts/apt-get.sh update
#   bash scripts/apt-get.sh install -y --no-install-recommends PACKAGE...
set -uo pipefail

wait_s=${ZARVIK_APT_WAIT:-600}
deadline=$((SECONDS + wait_s))
err=$(mktemp) || exit 1
trap 'rm -f "$err"' EXIT
said=0
while :; do
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$wait_s" "$@" 2>"$err"
  rc=$?
  if [ $rc -eq 0 ] || ! grep -q 'Could not get lock' "$err" || [ $SECONDS -ge $deadline ]; then
    cat "$err" >&2
    exit $rc
  fi
  if [ $said -eq 0 ]; then
    echo "apt-get: another apt is running (an update at boot?); waiting up to ${wait_s}s" >&2
    said=1
  fi
  sleep 5
done
