#!/bin/bash
# Host-side check of run-guest.sh itself: exit codes pass through, words
# arrive unchanged, and a guest that dies or hangs is a failure, never a pass.
#   bed-selftest.sh CACHE_DIR OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache=$1 out=$2
failed=0

# expect WANTED_RC NAME run-guest-args...: starts one case in the background.
names=()
expect() {
    local want=$1 name=$2
    shift 2
    names+=("$name")
    echo "$want" >"$out/$name.want"
    {
        local rc=0
        "$here/run-guest.sh" --cache "$cache" --out "$out/$name" "$@" >"$out/$name.log" 2>&1 || rc=$?
        echo "$rc" >"$out/$name.rc"
    } &
}

mkdir -p "$out"
rm -f "$out"/*.rc
# Fill the cache first so the parallel cases below only read it.
expect 3 exit-code -- bash -c 'exit 3'
wait
expect 127 no-such-command -- /nonexistent/command
# A kernel panic ends qemu (-no-reboot) without the marker.
expect 125 guest-panic -- bash -c 'echo c >/proc/sysrq-trigger; sleep 30'
expect 124 guest-hang --timeout 25 -- sleep 600
# Awkward words and values reach the guest exactly as given.
words=('a b' '$HOME' '*' "it's" '"q"' 'back\slash' '' $'tab\there' '-n')
expect 0 quoting --env "ODD=\$x 'y' \"z\" *" -- \
    bash -c 'printf "<%s>\n" "$@" "$ODD" "$PWD" "$HOME" "$XDG_RUNTIME_DIR" "$QT_QPA_PLATFORM"' _ "${words[@]}"
wait

for name in "${names[@]}"; do
    rc=$(<"$out/$name.rc") want=$(<"$out/$name.want")
    if ((rc == 77)); then
        cat "$out/$name.log"; exit 77
    elif ((rc == want)); then
        echo "ok   $name (rc=$rc)"
    else
        echo "FAIL $name: rc=$rc, wanted $want"; cat "$out/$name.log"; failed=1
    fi
done
want=$(printf '<%s>\n' "${words[@]}" "\$x 'y' \"z\" *" "$PWD" /tmp /tmp/xdg offscreen)
got=$(grep '^<' "$out/quoting.log" || true)
if [[ $got == "$want" ]]; then
    echo "ok   quoting output"
else
    echo "FAIL quoting output:"; diff <(echo "$want") <(echo "$got") || true; failed=1
fi

((failed == 0)) && echo "bed-selftest: PASS"
exit $failed
