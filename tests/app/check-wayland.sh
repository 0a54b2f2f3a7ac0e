#!/bin/bash
# Starts the program natively on Wayland: a headless weston is the compositor, Qt's wayland
# platform plugin the client. The window counts as shown once the program has created its
# toplevel with the window's caption and attached a drawn buffer to it; the program is then
# still running. libwayland's protocol log (WAYLAND_DEBUG=client) tells both.
# Usage: check-wayland.sh QUILLON
set -u
quillon=${1:?program}
caption='Quillon  |  Version 1.1'

command -v weston >/dev/null || {
    echo "FAIL: weston not found (Debian package weston)" >&2
    exit 1
}

runtime=$(mktemp -d)
chmod 0700 "$runtime"
weston_pid= quillon_pid=
cleanup() {
    [ -n "$quillon_pid" ] && kill "$quillon_pid" 2>/dev/null && wait "$quillon_pid" 2>/dev/null
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT

show() {
    echo "--- $1, without the protocol" >&2
    grep -v '^\[ *[0-9.]*\] ' "$2" | tail -n 30 >&2
    echo "--- $1, the protocol's last lines" >&2
    grep '^\[ *[0-9.]*\] ' "$2" | tail -n 15 >&2
}

socket=quillon-test
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
    >"$runtime/weston.log" 2>&1 &
weston_pid=$!
# Waits (at most 60 s, polling) for a condition; not a timing check, only a bound.
wait_for() {
    local i
    for ((i = 0; i < 600; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
if ! wait_for test -S "$runtime/$socket"; then
    echo "FAIL: weston made no socket" >&2
    show "weston" "$runtime/weston.log"
    exit 1
fi

log=$runtime/quillon.log
: >"$log"
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
    WAYLAND_DEBUG=client "$quillon" >"$log" 2>&1 &
quillon_pid=$!

# libwayland writes object ids as xdg_toplevel@15 (Debian 12) or xdg_toplevel#15 (Debian 13).
shown() {
    grep -qF "set_title(\"$caption\")" "$log" &&
        grep -qE -- "-> xdg_toplevel[@#][0-9]+\.set_title\(" "$log" &&
        grep -qE -- '-> wl_surface[@#][0-9]+\.attach\(wl_buffer[@#]' "$log"
}
alive() { kill -0 "$quillon_pid" 2>/dev/null; }
for ((i = 0; i < 600; i++)); do # at most 60 s
    shown || ! alive && break
    sleep 0.1
done
if ! alive; then
    wait "$quillon_pid"
    echo "FAIL: quillon ended (exit $?) instead of showing its window on Wayland" >&2
    quillon_pid=
    show "quillon" "$log"
    exit 1
fi
if ! shown; then
    echo "FAIL: no toplevel '$caption' with a drawn buffer" >&2
    show "quillon" "$log"
    exit 1
fi
if grep -qiE 'xcb|Could not (load|find) the Qt platform plugin' "$log"; then
    echo "FAIL: Qt complained about its platform plugin" >&2
    show "quillon" "$log"
    exit 1
fi
echo "window shown natively on Wayland"
