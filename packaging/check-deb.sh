#!/bin/bash
# Builds the Debian package of a configured and built tree and checks it as a Debian maintainer
# would: control fields, Depends against the libraries and Qt plugins the program really uses,
# contents against what the install rules install, the files Debian requires, hardening, and
# lintian with no error or warning.
# Usage: check-deb.sh BUILD_DIR QT_PLUGIN_DIR [OUT_DIR] [CONFIG]
#   (the .deb is left in OUT_DIR, default BUILD_DIR)
set -u
export LC_ALL=C

build=$(cd "${1:?build directory}" && pwd) || exit 1
qt_plugins=${2:?Qt plugin directory}
out=${3:-$build}
config=${4:-}
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The expected version comes from the project() line, not from what CPack was told.
source=$(sed -n 's/^Quillon_SOURCE_DIR:STATIC=//p' "$build/CMakeCache.txt")
version=$(sed -nE 's/^project\(Quillon VERSION ([0-9.]+).*/\1/p' "$source/CMakeLists.txt")
arch=$(dpkg --print-architecture)
if [ -z "$version" ]; then
    echo "FAIL: no project(Quillon VERSION ...) in $source/CMakeLists.txt" >&2
    exit 1
fi

mkdir -p "$out" || exit 1
deb=$out/quillon_${version}_${arch}.deb
rm -f "$deb" # a stale package must not pass for a new one
args=(--config "$build/CPackConfig.cmake" -G DEB -B "$out")
[ -n "$config" ] && args+=(-C "$config")
if ! cpack "${args[@]}"; then
    echo "FAIL: cpack failed" >&2
    exit 1
fi
if [ ! -f "$deb" ]; then
    echo "FAIL: $deb was not made; found: $(ls "$out"/*.deb 2>/dev/null)" >&2
    exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quillon ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
    fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
case $(field Section) in
electronics | devel) ;;
*) fail "Section is '$(field Section)'" ;;
esac
[ -n "$(field Description)" ] || fail "no Description"
long=$(field Description | awk 'length > 80')
[ -z "$long" ] || fail "Description lines longer than 80 characters: $long"

# Package names without versions or alternatives' operators.
names() { tr ',|' '\n' | sed -E 's/^ *([^ (]+).*/\1/' | sed '/^$/d' | sort -u; }
depends=$(field Depends | names)
recommends=$(field Recommends | names)

# The package that owns a file on this machine (merged /usr: packages may list either path).
owner() {
    local path
    for path in "$1" "$(readlink -f "$1")" "${1#/usr}" "/usr${1}"; do
        dpkg-query --search "$path" 2>/dev/null | sed -nE '1s/^([^:,]+).*/\1/p' | grep . && return
    done
    return 1
}

# Every library the program links must come from a package in Depends (ldd says where each
# one is; the libraries those pull in are their packages' business).
program=$build/app/quillon
resolved=$(ldd "$program")
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -q hidapi <<<"$needed" || fail "$program links no hidapi library"
for name in $needed; do
    library=$(awk -v n="$name" '$1 == n && $2 == "=>" {print $3}' <<<"$resolved")
    if ! package=$(owner "$library"); then
        fail "no installed package owns $name ($library)"
        continue
    fi
    grep -qx "$package" <<<"$depends" || fail "Depends lacks $package (for $name)"
done

# So must the Qt plugins it cannot start or draw its icon without; Wayland is a recommendation.
plugins=$qt_plugins
for plugin in platforms/libqxcb.so iconengines/libqsvgicon.so; do
    package=$(owner "$plugins/$plugin") || {
        fail "no installed package owns $plugins/$plugin"
        continue
    }
    grep -qx "$package" <<<"$depends" || fail "Depends lacks $package (for $plugin)"
done
grep -qx qt6-wayland <<<"$recommends" || fail "Recommends lacks qt6-wayland: $(field Recommends)"

# Every name must be a package the archive has, or apt cannot install the .deb. One apt-cache
# call: each takes a second or more.
# shellcheck disable=SC2086 # one argument per name
known=$(apt-cache show --no-all-versions $depends $recommends 2>/dev/null | sed -n 's/^Package: //p' | sort -u)
for name in $(comm -23 <(printf '%s\n' $depends $recommends | sort -u) <(echo "$known")); do
    fail "Depends or Recommends names '$name', which apt does not know (run apt-get update?)"
done

# Contents: exactly what the install rules install under /usr, with the same modes, owned by
# root. The install is done afresh, so a file the rules stop installing fails here too.
stage=$scratch/stage
install_args=(--install "$build" --prefix /usr --component Runtime)
[ -n "$config" ] && install_args+=(--config "$config")
if ! DESTDIR="$stage" cmake "${install_args[@]}" >/dev/null; then
    fail "cmake --install failed"
fi
installed=$(cd "$stage" && find . \( -type f -o -type l \) -printf '%M ./%P\n' | sort -k2)
listing=$(dpkg-deb -c "$deb")
packaged=$(awk '$1 !~ /^d/ {print $1, $6}' <<<"$listing" | sort -k2)
if [ "$installed" != "$packaged" ]; then
    fail "package contents differ from the installed files (mode path)"
    diff <(echo "$installed") <(echo "$packaged") >&2
fi
owners=$(awk '$2 != "root/root"' <<<"$listing")
[ -z "$owners" ] || fail "entries not owned by root/root: $owners"

# The files Debian requires, and the ones a desktop and udev need.
for required in usr/bin/quillon usr/share/doc/quillon/copyright usr/share/doc/quillon/changelog.gz \
    usr/share/man/man1/quillon.1.gz usr/share/applications/quillon.desktop \
    usr/share/metainfo/org.example.quillon.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/quillon.svg usr/lib/udev/rules.d/70-quillon.rules; do
    grep -qx -- "-[rwx-]* \./$required" <<<"$packaged" || fail "the package lacks /$required"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
doc=$root/usr/share/doc/quillon
head -n1 "$doc/copyright" 2>/dev/null |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in the machine-readable format"
grep -q '^License: Expat$' "$doc/copyright" 2>/dev/null || fail "copyright names no Expat (MIT) licence"
top=$(gzip -dc "$doc/changelog.gz" 2>/dev/null | head -n1)
[[ $top == "quillon ($version) "* ]] || fail "changelog.gz starts with '$top', not version $version"
if ! manual=$(man --warnings -E UTF-8 -l "$root/usr/share/man/man1/quillon.1.gz" 2>&1 >/dev/null) ||
    [ -n "$manual" ]; then
    fail "man reports: $manual"
fi

# The URLs point at the project's web site; --no-net keeps the check about the file itself.
if ! command -v appstreamcli >/dev/null; then
    fail "appstreamcli not found (Debian package appstream)"
elif ! appstream_report=$(appstreamcli validate --no-net \
    "$root/usr/share/metainfo/org.example.quillon.metainfo.xml" 2>&1); then
    fail "appstreamcli validate: $appstream_report"
fi

# Hardened and stripped: a read-only GOT, a position-independent program, no symbols.
elf=$root/usr/bin/quillon
readelf -d "$elf" | grep -q 'BIND_NOW\|FLAGS.*NOW' || fail "the program is not linked with -z now"
readelf -lW "$elf" | grep -q GNU_RELRO || fail "the program is not linked with -z relro"
readelf -hW "$elf" | grep -q 'Type:.*DYN' || fail "the program is not position-independent"
readelf -SW "$elf" | grep -qE '\.symtab|\.debug_|\.comment' && fail "the program is not stripped"

# lintian: no error and no warning, and none of its hardening hints.
if ! command -v lintian >/dev/null; then
    fail "lintian not found (Debian package lintian)"
else
    # Exit 1 means tags at its fail-on level, which the grep reports; anything else beyond 0 is
    # lintian itself failing, and then its silence proves nothing.
    lintian_rc=0
    lintian_report=$(lintian "$deb" 2>"$scratch/lintian.err") || lintian_rc=$?
    lintian_err=$(cat "$scratch/lintian.err")
    tags=$(grep -E '^(E|W): |^I: .*(hardening-|binary-has-unneeded-section)' <<<"$lintian_report")
    [ -z "$tags" ] || fail "lintian: $tags"
    [ "$lintian_rc" -le 1 ] || fail "lintian failed (exit $lintian_rc): $lintian_err"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package OK: $deb"
echo "lintian $(lintian --version 2>/dev/null | awk '{print $2}'): ${lintian_report:-no tags}"
echo "appstreamcli $(appstreamcli --version 2>/dev/null | awk '{print $NF}'): $appstream_report"
echo "Depends: $(field Depends)"
echo "Recommends: $(field Recommends)"
