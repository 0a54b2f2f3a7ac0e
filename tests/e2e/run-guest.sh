#!/bin/bash
# Boot a throw-away qemu guest (Debian kernel, /dev/uhid available) whose root
# is the host's root, read-only over 9p, and run one command in it as root.
#
#   run-guest.sh [--cache DIR] [--out DIR] [--timeout SEC] [--env NAME=VALUE]...
#                [--verbose] -- COMMAND [ARGS...]
#
# The command runs in the host's current directory with HOME=/tmp,
# XDG_RUNTIME_DIR=/tmp/xdg, QT_QPA_PLATFORM=offscreen, QUILLON_E2E_GUEST=1,
# QUILLON_E2E_OUT=<out dir> and the --env variables. The out dir is writable
# from the guest at the same path. Its stdout+stderr end up in OUT/output.log
# and are printed here afterwards; the kernel console is in OUT/console.log.
#
# Exit code: the command's, or 124 (host time-out) / 125 (guest died) when the
# result marker never appeared, or 77 when qemu cannot be installed.
set -euo pipefail
shopt -s inherit_errexit # keep set -e inside $(...) too

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache=${QUILLON_E2E_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/quillon-e2e}
out=
timeout_s=170
verbose=0
envs=()

usage() { sed -n '2,16s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2; exit 2; }
log() { echo "run-guest: $*" >&2; }
die() { log "$*"; exit 1; }

while (($#)); do
    case $1 in
        --cache) cache=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        --timeout) timeout_s=$2; shift 2 ;;
        --env)
            [[ $2 =~ ^[A-Za-z_][A-Za-z0-9_]*= ]] || die "bad --env '$2'"
            envs+=("$2"); shift 2 ;;
        --verbose) verbose=1; shift ;;
        --) shift; break ;;
        *) usage ;;
    esac
done
(($#)) || usage
[[ $timeout_s =~ ^[0-9]+$ ]] || die "bad --timeout"

as_root() { if ((EUID == 0)); then "$@"; else sudo "$@"; fi; }
apt_install() {
    local -x DEBIAN_FRONTEND=noninteractive
    as_root apt-get install -y -q --no-install-recommends "$@" >&2 ||
        { as_root apt-get update -q >&2 && as_root apt-get install -y -q --no-install-recommends "$@" >&2; }
}

ensure_packages() {
    local p missing=()
    for p in qemu-system-x86 busybox-static kmod cpio; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    log "installing ${missing[*]}"
    apt_install "${missing[@]}" || true
    # Without qemu there is no test bed at all: let CTest report a skip.
    command -v qemu-system-x86_64 >/dev/null || { log "qemu-system-x86 unavailable, skipping"; exit 77; }
    for p in "${missing[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || die "cannot install $p"; done
}

# Name of the kernel package linux-image-amd64 currently points to. The
# answer only changes with the package lists, and apt-cache takes over a
# second here (no pkgcache.bin), so it is remembered until they change.
kernel_package() {
    local memo=$cache/kernel-package lists=/var/lib/apt/lists pkg
    if [[ -s $memo && -z $(find "$lists" -maxdepth 1 -newer "$memo" -print -quit 2>/dev/null) ]]; then
        cat "$memo"; return
    fi
    pkg=$(apt-cache depends linux-image-amd64 2>/dev/null |
        awk '$1 == "Depends:" && $2 ~ /^linux-image-/ && !n++ { print $2 }') || true
    if [[ -n $pkg ]]; then
        echo "$pkg" >"$memo"
        echo "$pkg"
    fi
}

# Modules the guest loads at boot, dependencies found by modprobe: 9p root,
# uhid devices, and a USB HID gadget on the dummy host controller served by
# usbhid (configfs and usb_f_hid make the gadget).
guest_modules=(virtio_pci 9pnet_virtio 9p overlay hid-generic uhid
    dummy_hcd usbhid configfs libcomposite usb_f_hid)
# Three dummy host controllers (each with its UDC) make room for three boards.
declare -A module_params=([dummy_hcd]="num=3")

# Fills $cache/kernel-KVER with vmlinuz, modules/*.ko and modules.list (load
# order); prints that dir. Only the needed modules are kept, not the 400 MB.
# The marker file names the modules, so a changed list fetches again.
prepare_kernel() {
    local pkg kver dir tmp x moddir d ko name
    pkg=$(kernel_package)
    if [[ -z $pkg ]]; then
        as_root apt-get update -q >&2 || true
        pkg=$(kernel_package)
    fi
    if [[ -z $pkg ]]; then
        # Offline with no package lists: any complete cached kernel will do.
        dir=$(ls -d "$cache"/kernel-*/complete 2>/dev/null | sort -V | tail -n1) || true
        [[ -n $dir ]] || die "cannot resolve linux-image-amd64 and nothing cached"
        log "using cached ${dir%/complete}"
        dirname "$dir"; return
    fi
    kver=${pkg#linux-image-}
    dir=$cache/kernel-$kver
    local want="${guest_modules[*]} dummy_hcd:${module_params[dummy_hcd]}"
    if [[ ! -f $dir/complete || $(<"$dir/complete") != "$want" ]]; then
        log "fetching $pkg"
        tmp=$(mktemp -d "$cache/tmp.XXXXXX")
        x=$tmp/x
        mkdir -p "$x" "$tmp/k/modules"
        # As root apt drops to _apt, which cannot write into our private dir.
        (cd "$tmp" && apt-get download -q -o APT::Sandbox::User="$(id -un)" "$pkg" >&2) ||
            die "cannot download $pkg"
        dpkg-deb --fsys-tarfile "$tmp"/*.deb | tar -x -C "$x"
        rm -f "$tmp"/*.deb
        moddir=
        for d in "$x/lib/modules/$kver" "$x/usr/lib/modules/$kver"; do
            [[ -d $d ]] && { moddir=$d; break; }
        done
        [[ -n $moddir ]] || die "no modules for $kver in $pkg"
        [[ -d $x/lib/modules/$kver ]] || { mkdir -p "$x/lib/modules"; ln -s "$moddir" "$x/lib/modules/$kver"; }
        # The package ships no modules.dep.
        depmod -b "$x" "$kver"
        modprobe -d "$x" -S "$kver" -a --show-depends "${guest_modules[@]}" |
            awk '$1 == "insmod" && !seen[$2]++ { print $2 }' >"$tmp/paths"
        grep -q '/uhid\.ko' "$tmp/paths" && grep -q '/dummy_hcd\.ko' "$tmp/paths" || die "module list looks wrong: $(tr '\n' ' ' <"$tmp/paths")"
        # Debian 13's kernel ships its modules xz-compressed; busybox insmod wants them plain.
        while read -r ko; do
            name=${ko##*/}
            case $name in
            *.ko.xz) name=${name%.xz}; xz -dc "$ko" >"$tmp/k/modules/$name" ;;
            *.ko.zst) name=${name%.zst}; zstd -dcq "$ko" >"$tmp/k/modules/$name" ;;
            *) cp "$ko" "$tmp/k/modules/" ;;
            esac
            echo "/modules/$name ${module_params[${name%.ko}]:-}" >>"$tmp/k/modules.list"
        done <"$tmp/paths"
        cp "$x"/boot/vmlinuz-"$kver" "$tmp/k/vmlinuz"
        unpack_vmlinux "$tmp/k/vmlinuz" "$tmp/k/vmlinux" || rm -f "$tmp/k/vmlinux"
        echo "$want" >"$tmp/k/complete"
        rm -rf "$dir"
        mv "$tmp/k" "$dir"
        rm -rf "$tmp"
    fi
    echo "$dir"
}

# Under TCG the BIOS plus in-guest XZ decompression of bzImage take ~6 s; an
# uncompressed ELF vmlinux boots directly through its PVH entry instead.
unpack_vmlinux() {
    local off
    command -v xz >/dev/null || return 1
    off=$(LC_ALL=C grep -obUaP -m1 '\xfd7zXZ\x00' "$1" | head -n1 | cut -d: -f1) || true
    [[ -n $off ]] || return 1
    tail -c +$((off + 1)) "$1" | xz -dc --single-stream >"$2" 2>/dev/null
    [[ $(head -c4 "$2" | od -An -tx1 | tr -d ' ') == 7f454c46 ]]
}

# Builds (or reuses) an initramfs for this kernel, init script and busybox.
prepare_initramfs() {
    local kdir=$1 key img st
    key=$(cat "$here/guest-init.sh" "$kdir/modules.list" /bin/busybox | sha256sum | cut -c1-16)
    img=$kdir/initramfs-$key.cpio.gz
    if [[ ! -f $img ]]; then
        st=$(mktemp -d "$cache/tmp.XXXXXX")
        mkdir -p "$st"/{bin,dev,proc,sys,modules}
        cp /bin/busybox "$st/bin/busybox"
        cp "$here/guest-init.sh" "$st/init"
        chmod 0755 "$st/init"
        cp "$kdir"/modules/*.ko "$st/modules/"
        cp "$kdir/modules.list" "$st/modules.list"
        (cd "$st" && find . | LC_ALL=C sort | cpio -o -H newc -R 0:0 --quiet) | gzip -1 >"$st.img"
        mv "$st.img" "$img"
        rm -rf "$st"
    fi
    echo "$img"
}

ensure_packages
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
# Parallel CTest runs share the cache: serialise filling it.
exec 9>"$cache/.lock"
flock 9
kdir=$(prepare_kernel)
initrd=$(prepare_initramfs "$kdir")
flock -u 9
exec 9>&-

[[ -n $out ]] || out=$(mktemp -d "${TMPDIR:-/tmp}/quillon-e2e.XXXXXX")
mkdir -p "$out/.e2e"
out=$(cd "$out" && pwd)
[[ $out != *$'\n'* && $PWD != *$'\n'* ]] || die "paths with newlines are not supported"
rm -f "$out/output.log" "$out/console.log"
nonce=$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')
echo "$nonce" >"$out/.e2e/nonce"
echo "$out" >"$out/.e2e/outpath"

# The command travels as a script with every word quoted by printf %q, so
# nothing is ever re-split or expanded by the guest's shell.
{
    echo '#!/bin/bash'
    printf 'cd -- %q || exit 126\n' "$PWD"
    for e in "${envs[@]}"; do printf 'export %s=%q\n' "${e%%=*}" "${e#*=}"; done
    printf 'exec --'
    printf ' %q' "$@"
    echo
} >"$out/.e2e/cmd.sh"

kernel=$kdir/vmlinux
[[ -f $kernel ]] || kernel=$kdir/vmlinuz
q() { printf '%s' "${1//,/,,}"; } # qemu option values escape ',' as ',,'
start=$(date +%s.%N)
set +e
timeout -k 5 "$timeout_s" qemu-system-x86_64 \
    -nodefaults -no-user-config -no-reboot -display none -monitor none \
    -accel tcg,thread=multi -cpu max -smp 2 -m 1024 \
    -kernel "$kernel" -initrd "$initrd" \
    -append "console=ttyS0 quiet panic=-1 rdinit=/init" \
    -chardev "file,id=con,path=$(q "$out/console.log")" -serial chardev:con \
    -virtfs local,path=/,mount_tag=hostroot,readonly=on,security_model=none,multidevs=remap \
    -virtfs "local,path=$(q "$out"),mount_tag=outshare,security_model=none,multidevs=remap" \
    </dev/null
qemu_rc=$?
set -e
end=$(date +%s.%N)

[[ -f $out/output.log ]] && cat "$out/output.log"
marker=$(tr -d '\r' <"$out/console.log" 2>/dev/null |
    sed -n "s/^QUILLON-E2E-RESULT $nonce rc=\([0-9]*\)\$/\1/p" | tail -n1) || true
((verbose)) && { log "console:"; tr -d '\r' <"$out/console.log" >&2; }
if [[ -z $marker ]]; then
    ((verbose)) || { log "console tail:"; tr -d '\r' <"$out/console.log" 2>/dev/null | tail -n 30 >&2; }
    if ((qemu_rc == 124 || qemu_rc == 137)); then
        log "FAILED: time-out after ${timeout_s}s, no result marker"
        exit 124
    fi
    log "FAILED: guest ended without a result marker (qemu rc=$qemu_rc)"
    exit 125
fi
log "guest rc=$marker, qemu ran $(awk "BEGIN { printf \"%.1f\", $end - $start }")s"
exit "$marker"
