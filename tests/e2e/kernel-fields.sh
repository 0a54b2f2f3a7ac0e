#!/bin/bash
# Guest side of e2e.kernel-fields: for every descriptor of the boards, the fields our
# descriptor core finds and the values it decodes from random input reports must be the
# kernel's own, as its HID debugfs shows them.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/guest-lib.sh"
check=${QUILLON_E2E_BIN_KERNEL_FIELDS:?}
e2e_out kernel-fields

mountpoint -q /sys/kernel/debug || mount -t debugfs debugfs /sys/kernel/debug ||
    e2e_fail "cannot mount debugfs"
[[ -d /sys/kernel/debug/hid ]] || e2e_fail "no hid in debugfs: kernel without HID debugging"

# "usb": the boards as USB gadgets through usbhid, where hiddev claims the vendor boards
# and the kernel decodes their fields too.
board=start_device
if [[ ${1:-} == usb ]]; then
    board=start_gadget
    [[ -d /sys/kernel/config/usb_gadget ]] || e2e_fail "no configfs usb_gadget"
fi
count=40
seed=1
for name in $("$check" names); do
    # The kernel's event log is a buffer of 512 bytes that drops what its reader has not
    # taken yet: reports come 30 ms apart (100 on USB), and a 1024-byte report (3 KB of text) never fits,
    # so big1024 is compared by its fields alone.
    # configfs takes no descriptor of 4096 bytes: big4096 is a uhid board only.
    [[ $board == start_gadget && $name == big4096 ]] && continue
    n=$count
    [[ $name == big1024 ]] && n=0
    args=(--mode silent)
    if ((n > 0)); then
        # usbhid's reports come in their own work, later, and make the guest slower.
        interval=30
        [[ $board == start_gadget ]] && interval=100
        args=(--mode script --interval-ms "$interval")
        for report in $("$check" reports "$name" "$seed" "$n"); do args+=(--send "$report"); done
    fi
    "$board" "$name" "$out" --descriptor "$name" "${args[@]}"
    "$check" compare "$name" "$seed" "$E2E_HIDRAW" "$n" || e2e_fail "$name differs from the kernel"
    stop_device "$name"
    seed=$((seed + 1))
done
echo PASS
