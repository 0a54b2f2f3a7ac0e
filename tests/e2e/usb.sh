#!/bin/bash
# Guest side of e2e.usb: the real USB path. usb-gadget-device makes a HID gadget on
# the dummy host controller, so hidapi reaches it through usbhid as a board on a
# cable. Records what usbhid does with each report layout, a burst, and unplug.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/guest-lib.sh"
smoke=${QUILLON_E2E_BIN_SMOKE_HIDAPI:?}
e2e_out usb
[[ -d /sys/kernel/config/usb_gadget ]] || e2e_fail "no configfs usb_gadget"

# holds PID NODE: waits until process PID has NODE open
holds() {
    local i fd
    for ((i = 0; i < 200; i++)); do
        for fd in "/proc/$1/fd"/*; do
            [[ $(readlink "$fd" 2>/dev/null) == "$2" ]] && return 0
        done
        sleep 0.05
    done
    e2e_fail "process $1 never opened $2"
}
exchange() {
    local name=$1
    shift
    echo "--- $name: smoke-hidapi $*"
    "$smoke" "$@" | tee "$out/$name.hidapi" | cut -c1-120
    grep -qx PASS "$out/$name.hidapi" || e2e_fail "$name round trip"
}

# No report IDs: usbhid leaves the 0 report-ID byte out of the transfer.
start_gadget plain "$out" --descriptor vendor64 --uniq SN-P
exchange plain --write-size 65 --expect-size 64
stop_device plain
has plain "OUTPUT 64 48 45 4C 50$(zeros 60)"
has plain "INPUT 64 48 45 4C 50$(zeros 60)"
grep -q "^ENUM .*serial='SN-P' manufacturer='Quillon' .*interface=0 .*bus_type=1$" \
    "$out/plain.hidapi" || e2e_fail "enumeration is not that of a USB board"

# Report ID 1 travels in both directions.
start_gadget numbered "$out" --descriptor numbered
exchange numbered --report-id 1 --write-size 65 --expect-size 65
stop_device numbered
has numbered "OUTPUT 65 01 48 45 4C 50$(zeros 60)"
has numbered "INPUT 65 01 48 45 4C 50$(zeros 60)"

# 8-byte input, 32-byte output.
start_gadget mixed "$out" --descriptor mixed
exchange mixed --write-size 33 --expect-size 8
stop_device mixed
has mixed "OUTPUT 32 48 45 4C 50$(zeros 28)"
has mixed "INPUT 8 48 45 4C 50$(zeros 4)"

# A burst of numbered reports as fast as usbhid polls, every one read in order.
start_gadget burst "$out" --numbered 500
"$smoke" --listen 500 --timeout-ms 5000 >"$out/burst.hidapi" ||
    e2e_fail "burst: $(tail -n2 "$out/burst.hidapi")"
stop_device burst
awk '/^READ / { want = sprintf("READ 64: %02X %02X %02X %02X %02X", int(n / 16777216) % 256,
                    int(n / 65536) % 256, int(n / 256) % 256, n % 256, (n + 5) % 256);
                if (substr($0, 1, length(want)) != want) { print "report " n ": " substr($0, 1, 30); exit 1 }
                n++ }
     END { if (n != 500) { print n " reports"; exit 1 } }' "$out/burst.hidapi" ||
    e2e_fail "burst out of order or short"
grep '^NUMBERED' "$out/burst.log" || e2e_fail "burst not logged"

# Unplug under a reader (the UDC unbound), then plug in again.
start_gadget replug "$out"
"$smoke" --until-gone --timeout-ms 8000 >"$out/unplug.hidapi" &
reader=$!
holds "$reader" "$E2E_HIDRAW"
signal_device replug USR1
wait "$reader" || e2e_fail "reader: $(tail -n2 "$out/unplug.hidapi")"
grep -q '^GONE' "$out/unplug.hidapi" || e2e_fail "removal not seen"
grep '^GONE' "$out/unplug.hidapi"
signal_device replug USR2
wait_ready replug
exchange replugged --write-size 65 --expect-size 64
stop_device replug
grep -c '^BIND' "$out/replug.log" | grep -qx 2 || e2e_fail "not bound twice"

echo "usb: PASS"
