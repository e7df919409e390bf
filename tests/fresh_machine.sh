#!/usr/bin/env bash
# Both README commands as a newcomer runs them on a fresh machine: a minimal Debian 12 chroot
# (debootstrap, nothing but the base system and git), a clone of this repository's HEAD, and an
# empty environment (env -i: no LANG, no PATH). Run by hand, as root, with the network to the
# package mirror; it downloads about 2 GB of packages and takes 20 to 40 minutes.
#   tests/fresh_machine.sh [DIR]    the chroot goes to DIR (default /var/tmp/qm-fresh-machine),
#                                   which is removed first
# QM_JOBS is handed on to build.sh (the one variable set inside); QM_DEBIAN_MIRROR overrides the
# mirror, which is otherwise the host's own.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=$(realpath -m -- "${1:-/var/tmp/qm-fresh-machine}")
[ "$(id -u)" -eq 0 ] || { echo "fresh_machine: run as root (debootstrap, chroot)" >&2; exit 1; }

host_mirror() {
  local sources
  sources=$(cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null || true)
  { sed -n 's/^URIs: *\([^ ]*\).*/\1/p' <<<"$sources"
    sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) bookworm .*/\2/p' <<<"$sources"; } |
    grep -v -e security -e updates | head -1 || true
}
mirror=${QM_DEBIAN_MIRROR:-$(host_mirror)}
[ -n "$mirror" ] || { echo "fresh_machine: no Debian mirror found; set QM_DEBIAN_MIRROR" >&2; exit 1; }

command -v debootstrap >/dev/null || {
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap </dev/null
}

# Always a new system: what an earlier run installed would hide what a fresh machine lacks. Only
# a folder this script made (it carries the mark) is removed: DIR might be anything.
mark=.qm-fresh-machine
if [ -e "$root" ]; then
  [ -f "$root/$mark" ] || { echo "fresh_machine: $root exists and was not made by this script" >&2; exit 1; }
  rm -rf -- "$root"
fi
mkdir -p -- "$root"
touch -- "$root/$mark"
debootstrap --variant=minbase --include=git,ca-certificates bookworm "$root" "$mirror"
# debootstrap leaves no resolver configuration behind.
cp /etc/resolv.conf "$root/etc/resolv.conf"

repo=/root/QMMFMxfSource
rm -rf -- "$root$repo"
git clone -q "$top" "$root$repo"
git -C "$root$repo" checkout -q "$(git -C "$top" rev-parse HEAD)"

# What a newcomer types, each step timed and the disk it took measured. Wine needs /proc and
# /dev (shared memory); they are mounted in a mount namespace of this run only.
run_in_chroot() {
  local what=$1 start used
  shift
  used=$(du -sm "$root" | cut -f1)
  start=$(date +%s)
  echo "== $what"
  unshare --mount --propagation private -- sh -c '
    root=$1; shift
    mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
      exec chroot "$root" "$@"' sh "$root" \
    /usr/bin/env -i ${QM_JOBS:+QM_JOBS=$QM_JOBS} /bin/bash -c "$*"
  local status=$?
  echo "-- $what: status $status, $(($(date +%s) - start)) s, $(($(du -sm "$root" | cut -f1) - used)) MB more on disk"
  return $status
}

status=0
run_in_chroot "./build.sh play" "cd $repo && ./build.sh play" || status=1
run_in_chroot "./build.sh play from another folder, relative paths" \
  "cd /root && cp $repo/tests/fixtures/mpeg2_longgop_pcm.mxf mine.mxf &&
   QMMFMxfSource/build.sh play mine.mxf --verbose --samples out.csv --dump dump >/dev/null &&
   test -s out.csv && test -s dump/stream0.m2v" || status=1
run_in_chroot "./build.sh test" "cd $repo && ./build.sh test" || status=1
[ $status -eq 0 ] && echo "fresh_machine: both README commands pass" || echo "fresh_machine: a command failed"
exit $status
