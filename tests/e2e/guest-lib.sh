# Helpers for guest scripts (bash, sourced). Needs QUILLON_E2E_BIN_UHID_DEVICE
# (and QUILLON_E2E_BIN_USB_GADGET_DEVICE for start_gadget).
#   start_device NAME DIR [uhid-device options...]
#       starts a virtual device logging to DIR/NAME.log, waits until its
#       hidraw node exists and puts that path in $E2E_HIDRAW
#   start_gadget NAME DIR [usb-gadget-device options...]
#       the same with a USB gadget on the dummy host controller (usbhid)
#   signal_device NAME SIGNAL   e.g. USR1 unplugs a gadget, USR2 plugs it in again
#   wait_ready NAME      after a replug: waits for the new node, in $E2E_HIDRAW
#   stop_device NAME     SIGTERM and wait (the device destroys itself)
#   e2e_fail MESSAGE     print and exit 1
#   e2e_out NAME         an emptied log dir for this test under $QUILLON_E2E_OUT, in $out;
#                        fails when the guest has no /dev/uhid
#   e2e_live_logs        a guest-local dir for logs that a test reads while they grow, in
#                        $live; its files are copied into $out when the script exits
#   start_udevd          starts systemd-udevd as a daemon and waits for its control socket
#   has NAME LINE        fails unless the board's log $out/NAME.log holds exactly LINE
#   zeros N              " 00" N times, the padding of a report line
# Devices still running when the script exits are stopped.

e2e_fail() { echo "FAIL: $*" >&2; exit 1; }

e2e_out() {
    out=${QUILLON_E2E_OUT:?}/$1
    mkdir -p "$out"
    rm -f "$out"/*
    [[ -c /dev/uhid ]] || e2e_fail "no /dev/uhid"
}

declare -A E2E_PIDS=()
E2E_TMP=$(mktemp -d)

declare -A E2E_ERRS=()

_start_board() {
    local program=$1 name=$2 dir=$3
    shift 3
    rm -f "$E2E_TMP/$name.ready"
    "$program" --log "$dir/$name.log" --ready "$E2E_TMP/$name.ready" "$@" \
        2>>"$dir/$name.stderr" &
    E2E_PIDS[$name]=$!
    E2E_ERRS[$name]=$dir/$name.stderr
    wait_ready "$name"
}

start_device() { _start_board "${QUILLON_E2E_BIN_UHID_DEVICE:?}" "$@"; }
start_gadget() { _start_board "${QUILLON_E2E_BIN_USB_GADGET_DEVICE:?}" "$@"; }

wait_ready() {
    local name=$1 ready=$E2E_TMP/$1.ready i
    for ((i = 0; i < 200; i++)); do
        [[ -s $ready ]] && break
        kill -0 "${E2E_PIDS[$name]}" 2>/dev/null ||
            e2e_fail "board $name died: $(cat "${E2E_ERRS[$name]}")"
        sleep 0.05
    done
    [[ -s $ready ]] || e2e_fail "board $name not ready after 10 s"
    E2E_HIDRAW=$(<"$ready")
}

signal_device() {
    local pid=${E2E_PIDS[$1]:?no board $1}
    [[ $2 == USR2 ]] && rm -f "$E2E_TMP/$1.ready" # the replugged board writes it anew
    kill -"$2" "$pid"
}

stop_device() {
    local pid=${E2E_PIDS[$1]:-}
    [[ -n $pid ]] || return 0
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || e2e_fail "board $1 exited with $?"
    unset "E2E_PIDS[$1]"
}

# On Debian 13's kernel (6.12) a file on the 9p share, appended to by one guest process, is
# now and then read short by another one for seconds: lines the device logged seem lost. Logs
# read while they grow live in guest memory, and reach the share at the end.
e2e_live_logs() {
    live=$E2E_TMP/live
    mkdir -p "$live"
}

has() { grep -qxF -- "$2" "$out/$1.log" || e2e_fail "$1.log lacks: ${2:0:60}..."; }
zeros() { printf ' 00%.0s' $(seq "$1"); }

start_udevd() {
    local udevd=/lib/systemd/systemd-udevd i
    [[ -x $udevd ]] || e2e_fail "no $udevd: install the Debian package udev"
    "$udevd" --daemon
    for ((i = 0; i < 100; i++)); do
        [[ -S /run/udev/control ]] && break
        sleep 0.1
    done
    [[ -S /run/udev/control ]] || e2e_fail "udevd did not start"
}

_e2e_cleanup() {
    local n
    for n in "${!E2E_PIDS[@]}"; do kill -TERM "${E2E_PIDS[$n]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [[ -n ${live:-} && -n ${out:-} && -d $live ]]; then
        cp -rp "$live"/. "$out"/ 2>/dev/null || true
    fi
    rm -rf "$E2E_TMP"
}
trap _e2e_cleanup EXIT
