#!/bin/bash
# Guest side of e2e.window and e2e.window-usb: tst_e2e_window drives the window on
# the real hidapi layer; it starts its virtual boards itself (uhid devices, or USB
# gadgets with QUILLON_E2E_BOARD=usb) and reruns its access case as an
# unprivileged user. Arguments (test function names) narrow the run.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/guest-lib.sh"
test=${QUILLON_E2E_BIN_TST_E2E_WINDOW:?}
e2e_out window
e2e_live_logs

export QUILLON_E2E_WINDOW_LOGS=$live
rc=0
"$test" -o "$out/result.txt,txt" -o -,txt "$@" || rc=$?
# A crash or a hang leaves no totals; a skip is no pass either, except for a case that
# needs the other kind of board (QUILLON_E2E_BOARD=usb: the USB gadget, else uhid).
skipped=$(sed -nE 's/^Totals: [0-9]+ passed, 0 failed, ([0-9]+) skipped.*/\1/p' "$out/result.txt")
[[ -n $skipped ]] || e2e_fail "tst_e2e_window did not pass (rc=$rc)"
allowed=0
[[ ${QUILLON_E2E_BOARD:-uhid} == usb ]] ||
    allowed=$(grep -c '^SKIP   : .*\[usb only\]' "$out/result.txt" || true)
((skipped == allowed)) || e2e_fail "tst_e2e_window skipped $skipped cases ($allowed for the other board)"
((rc == 0)) || e2e_fail "tst_e2e_window rc=$rc"
echo "window: PASS"
