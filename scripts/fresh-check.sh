#!/usr/bin/env bash
# Checks the README's two commands on a minimal Debian 12 system: builds a
# fresh root with debootstrap (from this machine's own apt sources), copies a
# clean clone of this checkout into it, starts the play command there under a
# virtual display for a bounded time and checks that the game ran and that
# the play command installed nothing the tests alone need, then runs the test
# command. Run as root; takes minutes and downloads the base system. Mounts
# and the root are removed on every exit path.
#
#   bash scripts/fresh-check.sh [--keep]     (--keep: leave the root for a look)
set -uo pipefail
cd "$(dirname "$0")/.."
src=$PWD

keep=0
[ "${1:-}" = "--keep" ] && keep=1
play_seconds=${ZARVIK_PLAY_SECONDS:-20}
build_limit=${ZARVIK_BUILD_LIMIT:-3600}

[ "$(id -u)" -eq 0 ] || { echo "fresh-check: run as root (debootstrap and chroot need it)" >&2; exit 2; }

step="start"
t0=$(date +%s)
tstep=$t0
declare -a times=()

begin() {
  step=$1
  tstep=$(date +%s)
  echo "== fresh-check: $step"
}
done_step() {
  local s=$(( $(date +%s) - tstep ))
  times+=("$step: ${s}s")
  echo "== fresh-check: $step passed in ${s}s"
}
fail() {
  echo "fresh-check: FAILED at step '$step': $*" >&2
  exit 1
}

root=""
mounts=()
# Ends every process whose root is the fresh root (a game left running).
kill_inside() {
  [ -n "$root" ] || return 0
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -KILL "${p#/proc/}" 2>/dev/null
  done
  return 0
}
cleanup() {
  local status=$?
  kill_inside
  for ((i=${#mounts[@]}-1; i>=0; i--)); do
    umount -R "${mounts[$i]}" 2>/dev/null || umount -l "${mounts[$i]}" 2>/dev/null || true
  done
  if [ -n "$root" ] && [ -d "$root" ]; then
    if [ "$keep" -eq 1 ]; then
      echo "fresh-check: root kept at $root"
    elif ! grep -q " $root" /proc/mounts; then
      rm -rf --one-file-system "$root"
    else
      echo "fresh-check: $root still has mounts; not removed" >&2
    fi
  fi
  echo "== fresh-check: step times: ${times[*]:-none}"
  echo "== fresh-check: total $(( $(date +%s) - t0 ))s, exit $status"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The mirror this machine installs from (deb822 or one-line sources).
mirror() {
  local m=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    m=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$m" ] && [ -f /etc/apt/sources.list ]; then
    m=$(awk '$1 == "deb" && $3 ~ /^bookworm$/ {print $2; exit}' /etc/apt/sources.list)
  fi
  echo "${m:-http://deb.debian.org/debian}"
}

begin "debootstrap"
if ! command -v debootstrap >/dev/null; then
  bash scripts/apt-get.sh update >/dev/null && bash scripts/apt-get.sh install -y --no-install-recommends debootstrap >/dev/null \
    || fail "couldn't install debootstrap"
fi
root=$(mktemp -d /var/tmp/zarvik-fresh.XXXXXX) || fail "no temporary folder"
# It becomes the root folder, which is 0755 on any Debian machine; mktemp's
# 0700 would keep every user but root out of the whole tree.
chmod 0755 "$root"
debootstrap --variant=minbase bookworm "$root" "$(mirror)" >"$root.debootstrap.log" 2>&1 \
  || { tail -20 "$root.debootstrap.log" >&2; rm -f "$root.debootstrap.log"; fail "debootstrap failed"; }
rm -f "$root.debootstrap.log"
# The same package sources as this machine (Debian's only).
rm -f "$root/etc/apt/sources.list"
mkdir -p "$root/etc/apt/sources.list.d"
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
elif [ -f /etc/apt/sources.list ]; then
  cp /etc/apt/sources.list "$root/etc/apt/"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
done_step

begin "copy a clean clone"
git clone --quiet --no-hardlinks "$src" "$root/root/zarvik" || fail "git clone failed"
done_step

for m in proc sys dev; do
  mkdir -p "$root/$m"
done
mount -t proc proc "$root/proc" && mounts+=("$root/proc") || fail "mount proc"
mount --rbind /sys "$root/sys" && mounts+=("$root/sys") || fail "mount sys"
mount --rbind /dev "$root/dev" && mounts+=("$root/dev") || fail "mount dev"

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM=dumb /bin/bash -c "$1"
}

begin "play command (bash scripts/play.sh under Xvfb)"
# The virtual display is this check's own tool, not the play command's.
in_root "apt-get update >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends xvfb xauth >/dev/null" \
  || fail "couldn't install the virtual display"
# play.sh builds first, then starts the game, which runs until Esc. The game
# counts as started once its title prints its line to stdout.txt; it must
# then run on for ${play_seconds}s with nothing on its error stream.
bin="$root/root/zarvik/build/release/bin"
in_root "cd /root/zarvik && exec xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp -noreset' \
  env SDL_AUDIODRIVER=dummy bash scripts/play.sh" >"$root/root/play.log" 2>&1 &
player=$!
deadline=$(( $(date +%s) + build_limit ))
started=0
while kill -0 "$player" 2>/dev/null && [ "$(date +%s)" -lt "$deadline" ]; do
  if grep -q "demo: title entered" "$bin/stdout.txt" 2>/dev/null; then started=1; break; fi
  sleep 2
done
[ "$started" -eq 1 ] && sleep "$play_seconds"
alive=0
kill -0 "$player" 2>/dev/null && alive=1
# Read the error stream before the game and its display are killed (a killed
# display makes the game report a lost X connection).
errors=""
[ -s "$bin/stderr.txt" ] && errors=$(cat "$bin/stderr.txt")
kill_inside
wait "$player" 2>/dev/null
if [ "$started" -ne 1 ]; then
  tail -20 "$root/root/play.log" >&2
  [ -f "$bin/stderr.txt" ] && cat "$bin/stderr.txt" >&2
  fail "the game did not show a started scene within ${build_limit}s (build included)"
fi
[ "$alive" -eq 1 ] || { tail -20 "$root/root/play.log" >&2; fail "the game ended within ${play_seconds}s of starting"; }
[ -z "$errors" ] || { echo "$errors" >&2; fail "the game wrote errors"; }
# Playing needs none of the test packages.
for p in libgtest-dev libbenchmark-dev clang xdotool; do
  ! in_root "dpkg-query -W -f='\${Status}' $p 2>/dev/null | grep -q 'install ok installed'" \
    || fail "the play command installed $p, which only the tests need"
done
done_step

begin "test command (bash scripts/test.sh)"
in_root "cd /root/zarvik && bash scripts/test.sh" >"$root/root/test.log" 2>&1 \
  || { grep -E "Failed|\*\*\*|tests failed|Error|error:" "$root/root/test.log" | tail -30 >&2; fail "the test command failed (log: $root/root/test.log, kept with --keep)"; }
grep -E "tests passed|tests failed" "$root/root/test.log" | tail -1
done_step

echo "fresh-check: PASSED"
