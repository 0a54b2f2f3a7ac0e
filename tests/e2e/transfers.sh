#!/bin/bash
# Guest side of e2e.transfers: the program's control transfers (feature get and set, input
# get, output set) through its own HID layer, on uhid boards and on a USB gadget that usbhid
# serves. Needs QUILLON_E2E_BIN_UHID_DEVICE, QUILLON_E2E_BIN_USB_GADGET_DEVICE and
# QUILLON_E2E_BIN_TRANSFER_PROBE.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/guest-lib.sh"
probe=${QUILLON_E2E_BIN_TRANSFER_PROBE:?}
e2e_out transfers

# run NAME STEP...: the probe's result lines in $out/NAME.probe
run() {
    local name=$1
    shift
    echo "--- $name: $*"
    "$probe" "$@" | tee "$out/$name.probe"
}
# field NAME STEP KEY: KEY's value on STEP's (first) result line
field() {
    awk -v step="$2" -v key="$3" '$1 == step {
        for (i = 2; i <= NF; i++) { split($i, kv, "="); if (kv[1] == key) print kv[2] }
        exit }' "$out/$1.probe"
}
expect() { # expect NAME STEP KEY VALUE
    local got
    got=$(field "$1" "$2" "$3")
    [[ $got == "$4" ]] || e2e_fail "$1 $2: $3=$got, wanted $4"
}

# A board that answers every transfer.
start_device answer "$out" --descriptor controls --control answer --mode silent
run answer getf:01:9 setf:011122334455667788 getf:01:9 seto:01AABBCCDDEEFF0011 geti:01:9 \
    getf:02:9
stop_device answer
expect answer getf:01:9 status 0
grep -q '^getf:01:9 .* report=01F0F1F2F3F4F5F6F7 ' "$out/answer.probe" || e2e_fail "first get"
expect answer setf:011122334455667788 status 0
# The second get reads what the set left.
[[ $(grep -c '^getf:01:9 .* report=011122334455667788 ' "$out/answer.probe") == 1 ]] ||
    e2e_fail "get after set"
expect answer seto:01AABBCCDDEEFF0011 status 0
expect answer geti:01:9 report 01A0A1A2A3A4A5A6A7
expect answer geti:01:9 idmissing 0
# A report the board does not have: uhid passes the board's error on as EIO.
expect answer getf:02:9 status 8
has answer "SET_REPORT id=$(awk '/type=FEATURE 9/ {sub("id=", "", $2); print $2; exit}' \
    "$out/answer.log") rnum=1 type=FEATURE 9 01 11 22 33 44 55 66 77 88"
# hidraw hands HIDIOCSOUTPUT to the driver's output path when it has one (uhid has), and
# makes it a SET_REPORT only for a driver without: uhid sees an OUTPUT event.
has answer "OUTPUT 9 01 AA BB CC DD EE FF 00 11"
grep -qE '^GET_REPORT id=[0-9]+ rnum=1 type=INPUT$' "$out/answer.log" || e2e_fail "no input get"
# The feature set went as a SET_REPORT only.
! grep -q '^OUTPUT 9 01 11' "$out/answer.log" || e2e_fail "a feature set went out as output"

# A board that never answers: the time-out comes after 1 s, the caller's loop kept running,
# and the next transfer is refused at once while the kernel still waits (uhid: 5 s).
start_device silent "$out" --descriptor controls --control silent
run silent getf:01:9 setf:010000000000000000
stop_device silent
expect silent getf:01:9 status 11
took=$(field silent getf:01:9 took)
gap=$(field silent getf:01:9 maxgap)
((took >= 900 && took < 2500)) || e2e_fail "time-out after $took ms"
((gap < 400)) || e2e_fail "the caller's loop stood still for $gap ms"
expect silent setf:010000000000000000 status 11
took=$(field silent setf:010000000000000000 took)
((took < 500)) || e2e_fail "a transfer behind a held one waited $took ms"

# A board that answers a numbered get without the report-ID byte: named, both readings.
start_device noid "$out" --descriptor controls --control noid
run noid getf:01:9 geti:01:9
stop_device noid
expect noid getf:01:9 status 0
expect noid getf:01:9 idmissing 1
expect noid getf:01:9 report F0F1F2F3F4F5F6F7
expect noid getf:01:9 shifted 01F0F1F2F3F4F5F6F7
expect noid geti:01:9 shifted 01A0A1A2A3A4A5A6A7

# A board without report IDs that answers with the data alone, as BlueZ does for Bluetooth LE
# boards (usbhid always puts the 0 in front): the 0 is put back, not a data byte taken for it.
start_device noid0 "$out" --descriptor mixed --control noid
run noid0 getf:00:17
stop_device noid0
expect noid0 getf:00:17 status 0
expect noid0 getf:00:17 idmissing 1
expect noid0 getf:00:17 shifted 00F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF
start_device answer0 "$out" --descriptor mixed --control answer
run answer0 getf:00:17
stop_device answer0
expect answer0 getf:00:17 idmissing 0
expect answer0 getf:00:17 report 00F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF

# A board that answers a get short: the bytes it sent, the length it fell short of said.
start_device short "$out" --descriptor controls --control short
run short getf:01:9
stop_device short
expect short getf:01:9 status 0
expect short getf:01:9 idmissing 0
expect short getf:01:9 report 01F0F1F2F3F4
grep -q 'shorter than the 9 bytes of the report' "$out/short.probe" || e2e_fail "short get not told"

# Unplugged while the get waits for its answer.
start_device unplug "$out" --descriptor controls --control answer --unplug-on-get
run unplug getf:01:9 getf:01:9
expect unplug getf:01:9 status 1
took=$(field unplug getf:01:9 took)
((took < 900)) || e2e_fail "the unplug was told only after $took ms"
grep -q 'device is gone' "$out/unplug.probe" || e2e_fail "no words for the unplug"

# The USB gadget through usbhid. Debian 12's f_hid (6.1) answers every GET_REPORT itself with
# report_length zeros, whatever the type and ID: the board cannot answer a feature or input
# get, nor stay silent, so a get reads as a reply without its ID. Later f_hid (Debian 13's
# 6.12) hands GET_REPORT to the gadget program instead, which this board leaves unanswered: the
# get times out, as for any silent device, and holds what comes after it until the kernel gives
# up. f_hid stalls a SET_REPORT while it has an OUT endpoint (refused, EPIPE); HIDIOCSOUTPUT
# takes that endpoint instead. Gets and sets each get a gadget of their own.
[[ -d /sys/kernel/config/usb_gadget ]] || e2e_fail "no configfs usb_gadget"
start_gadget usbget "$out" --descriptor controls --mode silent
run usbget getf:01:9 geti:01:9
stop_device usbget
case $(field usbget getf:01:9 status) in
0)
    for step in getf:01:9 geti:01:9; do
        expect usbget $step status 0
        expect usbget $step idmissing 1
        expect usbget $step report 000000000000000000
        expect usbget $step shifted 010000000000000000
    done
    ;;
11)
    echo "transfers: f_hid on $(uname -r) leaves GET_REPORT to the gadget program: time-out"
    expect usbget geti:01:9 status 11
    ;;
*) e2e_fail "usb getf:01:9: status=$(field usbget getf:01:9 status), wanted 0 or 11" ;;
esac
start_gadget usbset "$out" --descriptor controls --mode silent
run usbset seto:01AABBCCDDEEFF0011 setf:011122334455667788
stop_device usbset
expect usbset seto:01AABBCCDDEEFF0011 status 0
has usbset "OUTPUT 9 01 AA BB CC DD EE FF 00 11"
case $(field usbset setf:011122334455667788 status) in
12) grep -q 'device refused feature report 0x01' "$out/usbset.probe" || e2e_fail "no words for a stall" ;;
0 | 11) echo "transfers: f_hid on $(uname -r) passes SET_REPORT on: $(field usbset setf:011122334455667788 status)" ;;
*) e2e_fail "usb setf: status=$(field usbset setf:011122334455667788 status), wanted 12 (0 or 11 on a newer f_hid)" ;;
esac
echo "transfers: PASS"
