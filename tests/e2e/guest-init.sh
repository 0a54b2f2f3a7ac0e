#!/bin/busybox sh
# /init of the e2e guest (busybox ash, runs from the initramfs).
# Mounts the host root read-only over 9p, gives it writable /tmp, /run,
# /dev, /proc, /sys, runs the command that run-guest.sh left in the
# writable share, prints the result marker on the console, powers off.
/bin/busybox --install -s /bin
export PATH=/bin

mount -t devtmpfs devtmpfs /dev
# The initramfs has no /dev/console node, so the kernel gave us no stdio.
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys

fail() {
    echo "e2e-init: $*" >/dev/console
    # No marker: the host counts this run as failed.
    poweroff -f
}

# No udev here: load every module (hid-generic too, else no hidraw node).
# Each line: the module's path, then its parameters if any.
while read -r ko params; do
    # shellcheck disable=SC2086 # the parameters are separate words
    insmod "$ko" $params || fail "insmod $ko failed"
done </modules.list

p9="trans=virtio,version=9p2000.L,msize=262144"
mkdir -p /out /newroot
mount -t 9p -o "$p9,cache=mmap" outshare /out || fail "cannot mount outshare"
nonce=$(cat /out/.e2e/nonce) || fail "no nonce"
read -r outpath </out/.e2e/outpath || fail "no outpath"

# Read-only host root; cache=loose is fine since it cannot change under us
# in a way the test cares about and it makes loading big libraries fast.
mount -t 9p -o "$p9,ro,cache=loose" hostroot /newroot || fail "cannot mount hostroot"

for d in dev proc sys run tmp; do
    [ -d "/newroot/$d" ] || fail "host root has no /$d to mount on"
done
mount -t devtmpfs devtmpfs /newroot/dev
mkdir -p /newroot/dev/pts /newroot/dev/shm
mount -t devpts devpts /newroot/dev/pts
mount -t tmpfs tmpfs /newroot/dev/shm
mount -t proc proc /newroot/proc
mount -t sysfs sysfs /newroot/sys
# USB gadgets are made through configfs.
if [ -d /newroot/sys/kernel/config ]; then
    mount -t configfs configfs /newroot/sys/kernel/config ||
        echo "e2e-init: configfs not mounted, no USB gadgets" >/dev/console
fi
mount -t tmpfs -o mode=0755 tmpfs /newroot/run

# Writable /tmp that still shows the host's /tmp (build trees often live
# there): overlay with a tmpfs upper layer; plain tmpfs if that fails.
mkdir -p /rw
mount -t tmpfs -o mode=0755 tmpfs /rw
mkdir -p /rw/upper /rw/work
chmod 1777 /rw/upper
if ! mount -t overlay overlay \
        -o lowerdir=/newroot/tmp,upperdir=/rw/upper,workdir=/rw/work /newroot/tmp; then
    echo "e2e-init: overlay on /tmp failed, host /tmp is hidden" >/dev/console
    mount -t tmpfs -o mode=1777 tmpfs /newroot/tmp
fi
mkdir -p /newroot/tmp/xdg
chmod 0700 /newroot/tmp/xdg

# The share appears inside the chroot at the same path as on the host.
mkdir -p "/newroot$outpath" 2>/dev/null
mount -o bind /out "/newroot$outpath" || fail "cannot bind the share to $outpath"

chroot /newroot /usr/bin/env -i \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/tmp XDG_RUNTIME_DIR=/tmp/xdg QT_QPA_PLATFORM=offscreen \
    LANG=C.UTF-8 TERM=dumb QUILLON_E2E_GUEST=1 QUILLON_E2E_OUT="$outpath" \
    /bin/bash "$outpath/.e2e/cmd.sh" </dev/null >/out/output.log 2>&1
rc=$?

sync
umount "/newroot$outpath" 2>/dev/null
umount /out 2>/dev/null
echo "QUILLON-E2E-RESULT $nonce rc=$rc" >/dev/console
poweroff -f
