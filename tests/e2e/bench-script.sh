#!/bin/bash
# Not a test: the script benchmark on the guest's echo board (uhid, or the USB gadget with
# QUILLON_E2E_BOARD=usb). Run by hand, see bench/CMakeLists.txt.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/guest-lib.sh"
bench=${QUILLON_E2E_BIN_QUILLON_BENCH_SCRIPT:?}
board=${QUILLON_E2E_BOARD:-uhid}
e2e_out "bench-script-$board"
if [[ $board == usb ]]; then
    start_gadget dev "$out" --descriptor vendor64 --mode echo
else
    start_device dev "$out" --descriptor vendor64 --mode echo
fi
"$bench" --node "$E2E_HIDRAW" "$@"
stop_device dev
