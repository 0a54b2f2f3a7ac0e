#!/bin/bash
# Guest side of e2e.window-udev: the unplug and replug cases of tst_e2e_window again, with
# udevd running, so that the window hears of arrivals from udev's monitor instead of the
# kernel's own uevents. Needs udevd (Debian package udev) on the host root.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/guest-lib.sh"
test=${QUILLON_E2E_BIN_TST_E2E_WINDOW:?}
e2e_out window-udev
e2e_live_logs

start_udevd

export QUILLON_E2E_WINDOW_LOGS=$live QUILLON_E2E_UDEVD=1
rc=0
"$test" -o "$out/result.txt,txt" -o -,txt unplugAndReplug closeWhileWaiting \
    reportsQueuedAtTheRemovalAreShown "$@" || rc=$?
udevadm control --exit || true
# The boards are uhid ones: only a case that needs the USB board may skip.
skipped=$(sed -nE 's/^Totals: [0-9]+ passed, 0 failed, ([0-9]+) skipped.*/\1/p' "$out/result.txt")
[[ -n $skipped ]] || e2e_fail "tst_e2e_window did not pass (rc=$rc)"
allowed=$(grep -c '^SKIP   : .*\[usb only\]' "$out/result.txt" || true)
((skipped == allowed)) || e2e_fail "tst_e2e_window skipped $skipped cases ($allowed need the USB board)"
((rc == 0)) || e2e_fail "tst_e2e_window rc=$rc"
echo "window-udev: PASS"
