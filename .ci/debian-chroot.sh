#!/usr/bin/env bash
# Proves the README's set-up on a minimal Debian: makes a `debootstrap --variant=minbase`
# chroot of RELEASE, copies this clone into it and, as root there with nothing installed
# beyond what setup.sh installs, runs
#   bash setup.sh run --version     the program alone (no test or benchmark is built)
#   cmake -S . -B /tmp/by-hand      the README's by-hand build line (default generator, make)
#   bash setup.sh test              every test (the guest ones on RELEASE's own kernel), but
#                                   those QUILLON_TEST_EXCLUDE names
#   apt-get install ./build/...deb  the package that test made, then quillon --version
#
# Usage: .ci/debian-chroot.sh RELEASE
#   QUILLON_CHROOT_CACHE  keeps the base system and downloaded .debs between runs
#                         (default /var/cache/quillon-ci)
#   QUILLON_CHROOT_DIR    where the chroot is made and removed again (default /var/tmp)
#   QUILLON_DEBIAN_MIRROR (default http://deb.debian.org/debian)
# Exit code: 0 passed, 1 failed, 77 when no chroot can be made on this machine (not root, no
# debootstrap, mounts refused, mirror unreachable); the reason is printed.
set -euo pipefail

release=${1:?usage: debian-chroot.sh RELEASE}
cache=${QUILLON_CHROOT_CACHE:-/var/cache/quillon-ci}
mirror=${QUILLON_DEBIAN_MIRROR:-http://deb.debian.org/debian}
source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

log() { echo "debian-chroot[$release]: $*" >&2; }
skip() {
    log "SKIPPED: $*"
    exit 77
}

((EUID == 0)) || skip "needs root for debootstrap, chroot and mounts"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (bash setup.sh test installs it)"

mkdir -p "$cache/debootstrap-$release" "$cache/apt-$release"
root=$(mktemp -d "${QUILLON_CHROOT_DIR:-/var/tmp}/quillon-$release.XXXXXX")
mounts=()

# Processes left inside the chroot hold its mounts; they are ours, found by their root.
kill_inside() {
    local link pid
    for link in /proc/[0-9]*/root; do
        pid=${link#/proc/}
        pid=${pid%/root}
        [[ $(readlink "$link" 2>/dev/null) == "$root" ]] && kill -KILL "$pid" 2>/dev/null
    done
    return 0
}

cleanup() {
    local i
    kill_inside
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
    done
    # Never delete through a mount that is still there (a bound /dev or the .deb cache).
    if grep -qF " $root/" /proc/self/mounts; then
        log "mounts are left under $root; not removing it"
    else
        rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mount_at() { # mount_at TARGET MOUNT-ARGS...
    local target=$root$1
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounts+=("$target")
}

# A container may refuse mounts altogether; find out before downloading anything.
if ! mount -t tmpfs quillon-probe "$root"; then
    skip "this machine does not allow mounts"
fi
umount "$root"

# The pristine base system is kept as a tarball for a week: unpacking it takes seconds,
# debootstrap minutes. Without one (a new machine) debootstrap makes it.
start=$SECONDS
base=$cache/$release-minbase.tar
if [[ -f $base && -n $(find "$base" -mtime -7) ]]; then
    log "unpacking the cached debootstrap --variant=minbase $release"
    tar -C "$root" -xpf "$base"
else
    log "debootstrap --variant=minbase $release"
    if ! debootstrap --variant=minbase --cache-dir="$cache/debootstrap-$release" \
        "$release" "$root" "$mirror" >"$root.log" 2>&1; then
        tail -n 20 "$root.log" >&2
        if grep -qE "Failed getting release file|Couldn't download|Failed to retrieve" "$root.log"; then
            rm -f "$root.log"
            skip "cannot download from $mirror"
        fi
        rm -f "$root.log"
        log "FAILED: debootstrap"
        exit 1
    fi
    rm -f "$root.log"
    tar -C "$root" -cpf "$base.new" . && mv "$base.new" "$base"
fi
chmod 0755 "$root" # the chroot's /, which every user must be able to enter
log "base system ready in $((SECONDS - start)) s"

mount_at /proc -t proc proc
mount_at /sys -t sysfs sysfs
# A /dev of its own with the usual nodes: mounts under a bound host /dev could reach the host's.
mount_at /dev -t tmpfs -o mode=0755,nosuid dev
cp -a /dev/null /dev/zero /dev/full /dev/random /dev/urandom /dev/tty "$root/dev/"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
ln -s pts/ptmx "$root/dev/ptmx"
mount_at /dev/pts -t devpts -o newinstance,ptmxmode=0666,gid=5,mode=0620 devpts
mount_at /dev/shm -t tmpfs -o mode=1777,nosuid,nodev shm
mount_at /run -t tmpfs -o mode=0755 run
mount_at /var/cache/apt/archives --bind "$cache/apt-$release"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# A throw-away system need not survive a power cut: dpkg without fsync, as Debian's own
# container images run it. This installs nothing.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/quillon-ci-unsafe-io"

# The clone as git sees it: tracked and new files, no build trees.
mkdir -p "$root/root/quillon"
(cd "$source" && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - --ignore-failed-read -c) | tar -C "$root/root/quillon" -x

# A clean environment: only what a root login on that machine would have.
inside() {
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI="${CI:-}" \
        DEBIAN_FRONTEND=noninteractive \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -c "cd /root/quillon && $1"
}

step() { # step NAME COMMAND
    local t=$SECONDS
    log "$1"
    if ! inside "$2"; then
        log "FAILED: $1"
        # The test logs outlive the chroot, beside this clone's own build trees.
        keep=$source/build/debian-$release
        mkdir -p "$keep"
        cp -r "$root/root/quillon/build/Testing" "$root/root/quillon/build/tests/e2e/e2e-out" \
            "$keep/" 2>/dev/null
        log "test logs kept in $keep"
        exit 1
    fi
    log "$1: passed in $((SECONDS - t)) s"
}

step "bash setup.sh run --version" \
    'bash setup.sh run --version && test -x build/app/quillon && test ! -e build/tests'
# The by-hand line with CMake's default generator (make), up to the program itself; the tests
# are the same compiler on the same files as the Ninja build.
step "by-hand build with make" \
    'cmake -S . -B /tmp/by-hand >/dev/null &&
     cmake --build /tmp/by-hand --target quillon --parallel "$(nproc)" >/dev/null &&
     /tmp/by-hand/app/quillon --version'
# QUILLON_TEST_EXCLUDE (a regular expression of test names) is passed on to setup.sh.
step "bash setup.sh test${QUILLON_TEST_EXCLUDE:+ without $QUILLON_TEST_EXCLUDE}" \
    "QUILLON_TEST_EXCLUDE='${QUILLON_TEST_EXCLUDE:-}' bash setup.sh test"
# The package the test made installs with apt from this release's archive, and runs.
step "install the .deb" \
    'apt-get install -y -q --no-install-recommends ./build/packaging/deb-test/quillon_*.deb >/dev/null &&
     dpkg-query -W -f="\${Depends}\n" quillon && /usr/bin/quillon --version &&
     apt-get remove -y -q quillon >/dev/null'
log "all passed in $((SECONDS - start)) s"
