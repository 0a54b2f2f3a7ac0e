#!/bin/bash
# Guest side of e2e.devices: every descriptor of uhid-device, scripted input,
# unplugging, and two devices with the same VID/PID. Records in the log what
# the kernel and hidapi really do with each report layout.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/guest-lib.sh"
smoke=${QUILLON_E2E_BIN_SMOKE_HIDAPI:?}
e2e_out devices

# exchange NAME smoke-args...: one round trip through hidapi, must PASS
exchange() {
    local name=$1
    shift
    echo "--- $name: smoke-hidapi $*"
    "$smoke" "$@" | tee "$out/$name.hidapi" | cut -c1-120
    grep -qx PASS "$out/$name.hidapi" || e2e_fail "$name round trip"
}

# No report IDs, 8-byte input, 32-byte output, 16-byte feature.
start_device mixed "$out" --descriptor mixed
exchange mixed --write-size 33 --expect-size 8 --feature 16
stop_device mixed
has mixed "OUTPUT 33 00 48 45 4C 50$(zeros 28)"
has mixed "INPUT 8 48 45 4C 50$(zeros 4)"
grep -Eq '^GET_REPORT id=[0-9]+ rnum=0 type=FEATURE$' "$out/mixed.log" || e2e_fail "no GET_REPORT"

# Report ID 1: the ID byte travels in both directions.
start_device numbered "$out" --descriptor numbered
exchange numbered --report-id 1 --write-size 65 --expect-size 65
stop_device numbered
has numbered "OUTPUT 65 01 48 45 4C 50$(zeros 60)"
has numbered "INPUT 65 01 48 45 4C 50$(zeros 60)"

# 1024-byte reports.
start_device big "$out" --descriptor big1024
exchange big --write-size 1025 --expect-size 1024
stop_device big
has big "OUTPUT 1025 00 48 45 4C 50$(zeros 1020)"
has big "INPUT 1024 48 45 4C 50$(zeros 1020)"

# Scripted input, then the device disappears under the reader. This kernel
# drops an input report shorter than the descriptor says ("Event data for
# report 0 was too short" in dmesg) and passes a longer one whole.
rep() { printf " $1%.0s" $(seq "$2"); }
start_device script "$out" --mode script --lifetime-ms 4000 \
    --send "$(rep A1 64)" --send "01 02 03" --send "$(rep B2 65)"
exchange script --listen 2 --until-gone --timeout-ms 8000
stop_device script
grep -qx "READ 64:$(rep A1 64)" "$out/script.hidapi" || e2e_fail "64-byte report"
grep -qx "READ 65:$(rep B2 65)" "$out/script.hidapi" || e2e_fail "65-byte report"
grep -q '^GONE' "$out/script.hidapi" || e2e_fail "removal not seen"

# Two boards with the same VID/PID, told apart by serial (uniq).
start_device a "$out" --uniq SN-A --phys usb-e2e-1/input0
start_device b "$out" --uniq SN-B --phys usb-e2e-2/input0
exchange two --serial SN-B
[[ $(grep -c '^ENUM' "$out/two.hidapi") == 2 ]] || e2e_fail "expected two devices"
grep -q "^ENUM .*serial='SN-A'" "$out/two.hidapi" || e2e_fail "uniq is not the serial"
stop_device a
stop_device b
grep -q '^OUTPUT' "$out/b.log" || e2e_fail "b got nothing"
! grep -q '^OUTPUT' "$out/a.log" || e2e_fail "a got b's report"

echo "devices: PASS"
