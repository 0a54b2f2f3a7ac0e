#!/bin/bash
# Guest side of e2e.window: tst_e2e_window drives the window on the real hidapi
# layer; it starts its virtual boards itself and reruns its access case as an
# unprivileged user. Arguments (test function names) narrow the run.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/guest-lib.sh"
test=${QUILLON_E2E_BIN_TST_E2E_WINDOW:?}
e2e_out window
e2e_live_logs

export QUILLON_E2E_WINDOW_LOGS=$live
rc=0
"$test" -o "$out/result.txt,txt" -o -,txt "$@" || rc=$?
# A crash or a hang leaves no totals; a skip is no pass either.
grep -Eq '^Totals: [0-9]+ passed, 0 failed, 0 skipped' "$out/result.txt" ||
    e2e_fail "tst_e2e_window did not pass (rc=$rc)"
((rc == 0)) || e2e_fail "tst_e2e_window rc=$rc"
echo "window: PASS"
