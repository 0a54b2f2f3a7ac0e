#!/bin/bash
# Guest side of the control-transfer benchmark (run by hand, from build/tests/e2e):
#   ../../../tests/e2e/run-guest.sh --cache ../../e2e-cache \
#       --env QUILLON_E2E_BIN_UHID_DEVICE=$PWD/uhid-device \
#       --env QUILLON_BENCH_TRANSFER=$PWD/../../bench/quillon-bench-transfer \
#       -- bash ../../../bench/transfer-guest.sh [rounds] [calls]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/guest-lib.sh"
e2e_out bench-transfer
start_device board "$out" --descriptor controls --control answer --mode silent
"${QUILLON_BENCH_TRANSFER:?}" "$E2E_HIDRAW" "$@"
