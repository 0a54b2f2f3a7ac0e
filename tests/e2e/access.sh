#!/bin/bash
# Guest side of e2e.access: what the access check says to an unprivileged user (nobody) about a
# real hidraw node, against what the node, udev and the groups really are: a node owned
# root:plugdev 0660 with and without membership, and the udev rule absent, present but not
# applied, and applied by udevd to a USB board.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/guest-lib.sh"
probe_bin=${QUILLON_E2E_BIN_ACCESS_PROBE:?}
smoke=${QUILLON_E2E_BIN_SMOKE_HIDAPI:?}
e2e_out access

# Copies the unprivileged user can reach: the build may sit where only its owner enters.
tools=$(mktemp -d /tmp/access.XXXXXX)
chmod 0755 "$tools"
cp "$probe_bin" "$smoke" "$tools/"
probe=$tools/${probe_bin##*/}
try_open=$tools/${smoke##*/}

# The guest's /etc is the host's, read-only: a group file of our own goes over it.
plugdev=$(getent group plugdev | cut -d: -f3)
[[ -n $plugdev ]] || e2e_fail "no plugdev group"
cp /etc/group "$tools/group.orig"
use_groups() { # MEMBERS
    grep -v '^plugdev:' "$tools/group.orig" >"$tools/group"
    echo "plugdev:x:$plugdev:$1" >>"$tools/group"
    mountpoint -q /etc/group && umount /etc/group
    mount --bind "$tools/group" /etc/group
}

# Runs the check as nobody, with GROUP as its only supplementary group, and compares with an
# open by the same user.
check() { # NAME NODE EXPECTED-MAY-OPEN FIX-PART [GROUP]
    local name=$1 node=$2 may=$3 part=$4 groups=${5:-} result rc=0
    local ids=(--clear-groups)
    [[ -n $groups ]] && ids=(--groups "$groups")
    result=$(setpriv --reuid=65534 --regid=65534 "${ids[@]}" "$probe" "$node" 0483 ab12)
    printf '%s\n%s\n' "--- $name ($(stat -c '%U:%G %a' "$node"))" "$result" | tee -a "$out/cases.log"
    grep -qx "may open: $may" <<<"$result" || e2e_fail "$name: not 'may open: $may'"
    grep -qF -- "$part" <<<"$result" || e2e_fail "$name: the fix lacks '$part'"
    # What the kernel says about the same user and node.
    setpriv --reuid=65534 --regid=65534 "${ids[@]}" "$try_open" --try-open "$node" >/dev/null || rc=$?
    if [[ $may == yes ]]; then
        ((rc == 0)) || e2e_fail "$name: the check says yes, the open gave rc=$rc"
    else
        ((rc == 13)) || e2e_fail "$name: the check says no, the open gave rc=$rc, not EACCES"
    fi
}

# A uhid board has no USB parent, so no rule matches it: the node is set by hand.
start_device dev "$out" --descriptor vendor64 --mode echo
node=$E2E_HIDRAW
chgrp plugdev "$node"
chmod 0660 "$node"
use_groups ""
check "root:plugdev 0660, not a member, no rule, no logind" "$node" no \
    "join plugdev (sudo adduser nobody plugdev), log in again"
use_groups "nobody"
check "root:plugdev 0660, joined but not logged in again" "$node" no \
    "you are in group plugdev, but this session began before you joined it: log out and in again"
check "root:plugdev 0660, a member" "$node" yes "" "$plugdev"
stop_device dev

# The rule on a USB board, with udevd: absent, present but not applied, applied.
mkdir -p /run/udev/rules.d
# The guest's root is a switched-to 9p mount, which udevadm takes for a chroot and then ignores
# every request.
export SYSTEMD_IGNORE_CHROOT=1
# The group file first: udevd reads it as it starts, and a file in use cannot be unmounted.
use_groups ""
start_udevd
start_gadget usb "$out" --descriptor vendor64 --mode echo
udevadm settle
node=$E2E_HIDRAW
# No logind runs in the guest, so uaccess serves nobody and the plugdev line is the fix.
check "USB board, no rule" "$node" no \
    "uaccess needs systemd-logind, which does not run here; install Quillon's udev rule 70-quillon.rules in /etc/udev/rules.d/"
rule=/run/udev/rules.d/70-quillon.rules
sed -E 's/^#(SUBSYSTEM.*GROUP="plugdev".*)/\1/' \
    "$(dirname "${BASH_SOURCE[0]}")/../../packaging/70-quillon.rules" >"$rule"
check "USB board, rule installed, not applied" "$node" no \
    "the rule in $rule is installed but not yet applied to this node"
udevadm control --reload-rules
udevadm trigger --subsystem-match=hidraw
udevadm settle
[[ $(stat -c '%G %a' "$node") == "plugdev 660" ]] || e2e_fail "udev did not apply the rule"
check "USB board, rule applied, not a member" "$node" no \
    "$rule gives group plugdev access: join it (sudo adduser nobody plugdev), then log in again"
check "USB board, rule applied, a member" "$node" yes "" "$plugdev"
stop_device usb

# setup.sh's rule step, as `bash setup.sh run` runs it: as root it installs the rule where
# udev 252 and later read it and applies it to the board plugged in; without root and without
# a terminal it installs nothing and prints the one command to run.
rm -f "$rule"
udevadm control --reload-rules
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
mountpoint -q /usr/local/lib || mount -t tmpfs tmpfs /usr/local/lib
step=$tools/udev-rule-step.sh
{
    echo "here='$repo'"
    sed -n '/^install_udev_rule() {/,/^}/p' "$repo/setup.sh"
    echo 'install_udev_rule'
} >"$step"
grep -q 'install -D -m 644' "$step" || e2e_fail "setup.sh has no rule step to run"
start_gadget usb2 "$out" --descriptor vendor64 --mode echo
udevadm settle
node=$E2E_HIDRAW
said=$(setpriv --reuid=65534 --regid=65534 --clear-groups bash "$step" </dev/null 2>&1)
echo "--- setup.sh's rule step without root or terminal: $said" | tee -a "$out/cases.log"
grep -qF "sudo sh -c \"install -D -m 644 '$repo/packaging/70-quillon.rules' '/usr/local/lib/udev/rules.d/70-quillon.rules'" <<<"$said" ||
    e2e_fail "the rule step did not print the command to run"
[[ ! -e /usr/local/lib/udev/rules.d/70-quillon.rules ]] || e2e_fail "installed without root"
said=$(bash "$step" </dev/null 2>&1)
echo "--- setup.sh's rule step as root: $said" | tee -a "$out/cases.log"
cmp -s "$repo/packaging/70-quillon.rules" /usr/local/lib/udev/rules.d/70-quillon.rules ||
    e2e_fail "the rule step did not install the rule"
udevadm settle
# udev applied it to the board that was already plugged in: its node carries the tag.
udevadm info --query=property --name="$node" | grep -E '^(CURRENT_)?TAGS=.*:uaccess:' ||
    e2e_fail "the installed rule was not applied to the board: $(udevadm info --query=property --name="$node")"
check "USB board, the rule setup.sh installed, no logind" "$node" no \
    "uaccess needs systemd-logind, which does not run here; copy /usr/local/lib/udev/rules.d/70-quillon.rules to /etc/udev/rules.d/"
said=$(bash "$step" </dev/null 2>&1)
[[ -z $said ]] || e2e_fail "a second run did something: $said"
stop_device usb2
umount /usr/local/lib
udevadm control --exit || true
umount /etc/group
echo "access: PASS"
