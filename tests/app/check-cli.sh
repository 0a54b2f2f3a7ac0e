#!/bin/bash
# Runs the built program with options that must work without a display, and with mistakes.
# Usage: check-cli.sh QUILLON VERSION
set -u
quillon=${1:?program}
version=${2:?version}
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# run EXPECTED-EXIT ARGUMENT...: no display of any kind, so Qt cannot have been started.
run() {
    local expected=$1 rc
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$quillon" "$@" >"$out" 2>"$err"
    rc=$?
    [ "$rc" -eq "$expected" ] || fail "quillon $* exited $rc, not $expected: $(cat "$err")"
}

run 0 --version
[ "$(cat "$out")" = "quillon $version" ] || fail "--version printed '$(cat "$out")'"
[ -s "$err" ] && fail "--version wrote to stderr: $(cat "$err")"

run 0 --help
head -n1 "$out" | grep -q '^Usage: quillon ' || fail "--help printed '$(head -n1 "$out")'"
[ -s "$err" ] && fail "--help wrote to stderr: $(cat "$err")"

for mistake in --bogus bogus; do
    run 2 "$mistake"
    [ -s "$out" ] && fail "quillon $mistake wrote to stdout: $(cat "$out")"
    first=$(head -n1 "$err")
    [[ $first == "quillon: "*"'$mistake'" ]] || fail "quillon $mistake: first line '$first'"
    sed -n 2p "$err" | grep -q '^Usage: quillon ' || fail "quillon $mistake: no usage after the error"
done

# The headless commands need no display either.
run 0 list
head -n1 "$out" | grep -q '^VID/PID ' || fail "list printed '$(head -n1 "$out")'"
run 0 list --json
head -c1 "$out" | grep -q '\[' || fail "list --json printed '$(head -n1 "$out")'"
# Output that cannot be written is no success: a full disk, a closed standard output.
unwritable() { # EXPECTED-REASON REDIRECTION ARGUMENT...
    local reason=$1 redirection=$2 rc
    shift 2
    case $redirection in
    full) env -u DISPLAY -u WAYLAND_DISPLAY "$quillon" "$@" >/dev/full 2>"$err" ;;
    closed) env -u DISPLAY -u WAYLAND_DISPLAY "$quillon" "$@" >&- 2>"$err" ;;
    esac
    rc=$?
    [ "$rc" -eq 1 ] || fail "quillon $* >$redirection exited $rc, not 1: $(cat "$err")"
    [[ $(cat "$err") == "quillon: cannot write to standard output: $reason" ]] ||
        fail "quillon $* >$redirection said '$(cat "$err")'"
}
unwritable "No space left on device" full list
unwritable "No space left on device" full list --json
unwritable "Bad file descriptor" closed list --json
unwritable "No space left on device" full --help
unwritable "No space left on device" full --version
run 2 run
script=$(mktemp --suffix=.lua)
trap 'rm -f "$out" "$err" "$script"' EXIT
printf 'send("A")\nif then\n' >"$script"
run 2 run "$script"
[[ $(head -n1 "$err") == "quillon: $script:2: unexpected symbol near 'then'" ]] ||
    fail "run with a syntax error said '$(head -n1 "$err")'"
printf 'send("A")\n' >"$script"
run 3 run "$script" --path /dev/quillon-no-such-node
[[ $(head -n1 "$err") == "quillon: no HID device with node /dev/quillon-no-such-node" ]] ||
    fail "run without a device said '$(head -n1 "$err")'"
# No display: one line, status 3, never Qt's abort (134). The environment names an X server
# and a Wayland compositor that do not exist.
nodisplay() { # EXPECTED-FIRST-WORDS VAR=VALUE...
    local expected=$1 rc
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE "$@" \
        "$quillon" >"$out" 2>"$err"
    rc=$?
    [ "$rc" -eq 3 ] || fail "no display ($*): exited $rc, not 3: $(cat "$err")"
    [ "$(wc -l <"$err")" -eq 1 ] || fail "no display ($*): not one line: $(cat "$err")"
    grep -q "^quillon: no display to open the window on ($expected" "$err" ||
        fail "no display ($*): $(cat "$err")"
    [ -s "$out" ] && fail "no display ($*) wrote to stdout: $(cat "$out")"
}
nodisplay "DISPLAY is not set"
nodisplay "no X server answers at DISPLAY=:97" DISPLAY=:97
nodisplay "DISPLAY is not set" QT_QPA_PLATFORM=xcb
nodisplay "no Wayland compositor answers at WAYLAND_DISPLAY=wl-none" QT_QPA_PLATFORM=wayland \
    WAYLAND_DISPLAY=wl-none XDG_RUNTIME_DIR=/tmp
nodisplay "WAYLAND_DISPLAY is not set, and DISPLAY is not set" XDG_SESSION_TYPE=wayland \
    XDG_RUNTIME_DIR=/nonexistent

# The window (offscreen) stopped by a signal closes as by its close button: the settings are
# written, and the status tells the signal, as for `quillon run`. The window says through
# QUILLON_FIRST_FRAME_FD when it is up, so the signal never comes before its handler.
home=$(mktemp -d)
trap 'rm -rf "$out" "$err" "$script" "$home"' EXIT
for stop in INT:2 TERM:15 HUP:1; do
    name=${stop%%:*}
    number=${stop##*:}
    rm -rf "${home:?}"/*
    mkfifo "$home/frame"
    exec 4<>"$home/frame"
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/config" \
        QT_QPA_PLATFORM=offscreen QUILLON_FIRST_FRAME_FD=3 "$quillon" 3>"$home/frame" \
        >"$out" 2>"$err" &
    pid=$!
    if read -r -t 60 _ <&4; then
        kill -"$name" "$pid"
    else
        fail "SIG$name: the window never showed: $(cat "$err")"
        kill -KILL "$pid"
    fi
    # A window that does not end on the signal is a failure, not a hang.
    for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && { fail "SIG$name: the window went on"; kill -KILL "$pid"; }
    rc=0
    wait "$pid" || rc=$?
    exec 4<&-
    [ "$rc" -eq $((128 + number)) ] || fail "SIG$name: window exited $rc, not $((128 + number))"
    [ -s "$home/config/Quillon/quillon.ini" ] ||
        fail "SIG$name: no settings written at the stop: $(ls -R "$home")"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "command line OK"
