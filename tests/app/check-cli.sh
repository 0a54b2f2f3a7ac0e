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

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "command line OK"
