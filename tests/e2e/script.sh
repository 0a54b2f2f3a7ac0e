#!/bin/bash
# Guest side of e2e.script (uhid boards) and e2e.script-usb (QUILLON_E2E_BOARD=usb: USB
# gadgets through usbhid): `quillon run` against an echo board: a 20-step script passes,
# a wrong answer fails with exit 1 and says where, a reflash is waited for, SIGTERM stops
# an endless script with the device closed, and a board that goes away ends with exit 3.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/guest-lib.sh"
quillon=${QUILLON_E2E_BIN_QUILLON:?}
scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/scripts" && pwd)
board=${QUILLON_E2E_BOARD:-uhid}
e2e_out "script-$board"
# The runs' outputs and the boards' logs that are read while they grow: on the share, a line
# just written may read as zeros for a while (kernel 6.12), so that the test would wait for it
# in vain or miss it.
e2e_live_logs
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
start() { if [[ $board == usb ]]; then start_gadget "$@"; else start_device "$@"; fi; }

# run NAME EXPECTED-EXIT quillon-run-args...
run() {
    local name=$1 expected=$2 rc=0
    shift 2
    echo "--- $name: quillon run $*"
    "$quillon" run "$@" >"$out/$name.out" 2>"$out/$name.err" || rc=$?
    cat "$out/$name.out" "$out/$name.err" | cut -c1-160
    [[ $rc == "$expected" ]] || e2e_fail "$name: exit $rc, wanted $expected"
}

# wait_for_line FILE PATTERN: up to 10 s (by the clock, however slow the guest) for a
# background run to get that far; a run that never does fails here, not in what comes next.
wait_for_line() {
    local until=$((${EPOCHREALTIME//[!0-9]/} + 10000000))
    while ((${EPOCHREALTIME//[!0-9]/} < until)); do
        grep -q "$2" "$1" 2>/dev/null && return
        sleep 0.05
    done
    grep -q "$2" "$1" 2>/dev/null && return
    cat "$1" 2>/dev/null || true
    e2e_fail "${1##*/}: no line matching '$2' within 10 s"
}

start dev "$live" --descriptor vendor64 --mode echo --uniq SN-E
"$quillon" list | tee "$out/list.txt"
grep -q "$E2E_HIDRAW\$" "$out/list.txt" || e2e_fail "list lacks $E2E_HIDRAW"
"$quillon" list --json >"$out/list.json"
grep -q "\"path\": \"$E2E_HIDRAW\"" "$out/list.json" || e2e_fail "list --json lacks the node"

run pass 0 "$scripts/echo20.lua" --path "$E2E_HIDRAW" --record "$out/pass.record"
grep -q '^\[ 20\] ' "$out/pass.out" || e2e_fail "fewer than 20 steps"
grep -q '^PASS (20 steps, ' "$out/pass.out" || e2e_fail "no PASS line"
[[ $(grep -c ' TX 65 ' "$out/pass.record") == 10 ]] || e2e_fail "record lacks the sent reports"
[[ $(grep -c ' RX 65 ' "$out/pass.record") == 10 ]] || e2e_fail "record lacks the answers"
# What the board saw: the text padded with zeros to the report, as the Debug page sends it.
zeros60=$(printf ' 00%.0s' {1..60})
grep -qx "OUTPUT 64 48 45 4C 50$zeros60" "$live/dev.log" ||
    grep -qx "OUTPUT 65 00 48 45 4C 50$zeros60" "$live/dev.log" || e2e_fail "HELP not on the wire"

# A stable name a udev rule gives the board (SYMLINK+=) names its node.
ln -sf "$E2E_HIDRAW" "$E2E_TMP/board0"
run link 0 "$scripts/echo20.lua" --path "$E2E_TMP/board0"
grep -q '^PASS (20 steps, ' "$out/link.out" || e2e_fail "link: no PASS line"

# A recording that cannot be written is no pass.
run full 2 "$scripts/echo20.lua" --path "$E2E_HIDRAW" --record /dev/full
grep -q '^quillon: recording to /dev/full failed: No space left on device (' "$out/full.err" ||
    e2e_fail "full: no reason"
grep -q '^PASS' "$out/full.out" && e2e_fail "full: said PASS"

# Standard input, output and error closed: what it prints must not land in a file the run opens
# (the recording) or on the board, which get the lowest free descriptors.
outputs_before=$(grep -c '^OUTPUT' "$live/dev.log" || true)
rc=0
"$quillon" run "$scripts/boom.lua" --path "$E2E_HIDRAW" --record "$out/closed.record" <&- >&- 2>&- ||
    rc=$?
[[ $rc == 2 ]] || e2e_fail "closed outputs: exit $rc, wanted 2"
cat "$out/closed.record"
[[ $(wc -l <"$out/closed.record") == 2 ]] || e2e_fail "closed outputs: the record holds more"
grep -qv '^[0-9-]* [0-9:.]* [TR]X 65 ' "$out/closed.record" &&
    e2e_fail "closed outputs: the record holds another line"
[[ $(grep -c '^OUTPUT' "$live/dev.log") == $((outputs_before + 1)) ]] ||
    e2e_fail "closed outputs: the board got more than the script sent"

run wrong 1 "$scripts/echo-wrong.lua" --serial SN-E
grep -q "^FAIL (3 steps, .*): $scripts/echo-wrong.lua:5: expected input report with text matching \"^PONG\", came id 0: 50 49 4E 47" \
    "$out/wrong.out" || e2e_fail "no readable failure"
grep -q 'never sent' "$out/wrong.out" && e2e_fail "the script went on after the failure"

# SIGTERM: the steps so far, exit 143, and the board sees its node closed.
rm -f "$live/endless.out"
"$quillon" run "$scripts/endless.lua" --device 0483:AB12 >"$live/endless.out" 2>&1 &
pid=$!
wait_for_line "$live/endless.out" '^\[  4\]'
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
cat "$live/endless.out" | tail -n 3
[[ $rc == 143 ]] || e2e_fail "endless: exit $rc after SIGTERM, wanted 143"
grep -q '^STOPPED (.*stopped by signal 15; the device is closed$' "$live/endless.out" ||
    e2e_fail "endless: no STOPPED line"
[[ $(tail -n1 "$live/dev.log" | cut -d' ' -f1) == CLOSE ]] || sleep 0.5
grep -q '^CLOSE' "$live/dev.log" || e2e_fail "the board never saw its node closed"

# A reflash: the board goes and comes back while the script waits for it.
"$quillon" run "$scripts/reflash.lua" --serial SN-E >"$live/reflash.out" 2>&1 &
pid=$!
wait_for_line "$live/reflash.out" 'log: reflash now'
stop_device dev
sleep 0.3
start dev "$live" --descriptor vendor64 --mode echo --uniq SN-E
rc=0
wait "$pid" || rc=$?
cat "$live/reflash.out"
[[ $rc == 0 ]] || e2e_fail "reflash: exit $rc, wanted 0"
grep -q 'wait_for_device 20000 ms -> back after ' "$live/reflash.out" || e2e_fail "reflash: no wait step"

# A board that goes away without wait_for_device: exit 3, not a hang.
"$quillon" run "$scripts/endless.lua" --serial SN-E >"$live/gone.out" 2>"$live/gone.err" &
pid=$!
wait_for_line "$live/gone.out" '^\[  2\]'
stop_device dev
rc=0
wait "$pid" || rc=$?
cat "$live/gone.out" | tail -n 2
cat "$live/gone.err"
[[ $rc == 3 ]] || e2e_fail "gone: exit $rc, wanted 3"
grep -q 'the device went away during ' "$live/gone.err" || e2e_fail "gone: no reason"

# No such device: exit 3 with the reason.
run missing 3 "$scripts/echo20.lua" --serial SN-NONE
grep -q '^quillon: no HID device with serial "SN-NONE"' "$out/missing.err" || e2e_fail "missing: no reason"

# Feature and control transfers (uhid boards answer GET_REPORT and SET_REPORT).
if [[ $board == uhid ]]; then
    start ctl "$live" --descriptor controls --control answer --mode echo
    run controls 0 "$scripts/controls.lua" --path "$E2E_HIDRAW"
    stop_device ctl
    # An output report sent as a control transfer comes as OUTPUT all the same: hidraw
    # gives it to uhid's own output path.
    grep -q '^SET_REPORT id=.* type=FEATURE' "$live/ctl.log" ||
        e2e_fail "controls: the board saw no feature SET_REPORT"
    grep -q '^GET_REPORT' "$live/ctl.log" || e2e_fail "controls: the board saw no GET_REPORT"
    # Feature reports of two lengths: each set goes out as long as its own report.
    start lens "$live" --descriptor multireport --control answer --mode silent
    run lengths 0 "$scripts/feature-lengths.lua" --path "$E2E_HIDRAW"
    stop_device lens
    grep -q '^SET_REPORT id=.* rnum=6 type=FEATURE 5 06 11 22 33 00$' "$live/lens.log" ||
        e2e_fail "lengths: feature report 6 not set as its own 5 bytes"
    # An input get answered without its ID is not heard a second time.
    start noid "$live" --descriptor controls --control noid --mode silent
    run noid 1 "$scripts/noid-get.lua" --path "$E2E_HIDRAW"
    stop_device noid
    grep -q 'no input report came' "$out/noid.out" "$out/noid.err" ||
        e2e_fail "noid: the got report was taken by expect() too"
fi

# An unprivileged user: exit 3, the reason and the fix as the Devices page gives them.
start dev "$live" --descriptor vendor64 --mode echo --uniq SN-E
probe=$(mktemp -d /tmp/probe.XXXXXX)
chmod 0755 "$probe"
cp "$quillon" "$scripts/echo20.lua" "$probe/"
chmod 0644 "$probe/echo20.lua"
rc=0
setpriv --reuid=65534 --regid=65534 --clear-groups "$probe/${quillon##*/}" run "$probe/echo20.lua" \
    --path "$E2E_HIDRAW" >"$out/denied.out" 2>"$out/denied.err" || rc=$?
cat "$out/denied.err"
[[ $rc == 3 ]] || e2e_fail "denied: exit $rc, wanted 3"
grep -q "no access: owner root, group root, mode 0600" "$out/denied.err" || e2e_fail "denied: no reason"
grep -q '^Fix: ' "$out/denied.err" || e2e_fail "denied: no fix"
stop_device dev
echo "script ($board): PASS"
