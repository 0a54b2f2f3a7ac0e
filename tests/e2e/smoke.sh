#!/bin/bash
# Guest side of e2e.smoke: an echo device, a hidapi round trip, and hidraw
# permissions. Needs QUILLON_E2E_BIN_UHID_DEVICE and QUILLON_E2E_BIN_SMOKE_HIDAPI.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/guest-lib.sh"
smoke=${QUILLON_E2E_BIN_SMOKE_HIDAPI:?}
e2e_out smoke
start_device dev "$out" --descriptor vendor64 --mode echo
echo "device node: $E2E_HIDRAW"

"$smoke" | tee "$out/smoke-hidapi.log"
grep -q '^PASS$' "$out/smoke-hidapi.log" || e2e_fail "round trip"

# What the kernel handed the device, and what it sent back.
zeros60=$(printf ' 00%.0s' {1..60})
grep -qx "OUTPUT 65 00 48 45 4C 50$zeros60" "$out/dev.log" || e2e_fail "unexpected OUTPUT bytes"
grep -qx "INPUT 64 48 45 4C 50$zeros60" "$out/dev.log" || e2e_fail "unexpected INPUT bytes"

# The node is root-only; an unprivileged user must get EACCES.
perm=$(stat -c '%a %U:%G' "$E2E_HIDRAW")
echo "node mode: $perm"
[[ $perm == "600 root:root" ]] || e2e_fail "unexpected mode $perm"
rc=0
# A copy the user can reach: the build may sit under /root or a home only its owner enters.
probe=$(mktemp -d /tmp/probe.XXXXXX)
chmod 0755 "$probe"
cp "$smoke" "$probe/"
setpriv --reuid=65534 --regid=65534 --clear-groups "$probe/${smoke##*/}" --try-open "$E2E_HIDRAW" ||
    rc=$?
[[ $rc == 13 ]] || e2e_fail "unprivileged open gave rc=$rc, wanted EACCES (13)"

stop_device dev
echo "--- device log (events only)"
cut -c1-40 "$out/dev.log"
# READY is ours and may come before or after START.
events=$(awk '$1 != "READY" {print $1}' "$out/dev.log" | tr '\n' ' ')
[[ $events == "START OPEN OUTPUT INPUT CLOSE SIGNAL DESTROY " ]] ||
    e2e_fail "unexpected event order: $events"
echo "smoke: PASS"
