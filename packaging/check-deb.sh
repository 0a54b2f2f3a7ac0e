#!/bin/bash
# Builds the Debian package of a configured and built tree and checks its control fields and
# contents.
# Usage: check-deb.sh BUILD_DIR [OUT_DIR] [CONFIG]   (the .deb is left in OUT_DIR, default BUILD_DIR)
set -u
export LC_ALL=C

build=$(cd "${1:?build directory}" && pwd) || exit 1
out=${2:-$build}
config=${3:-}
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

# Package names in Depends, without versions or alternatives' operators.
depends=$(field Depends | tr ',|' '\n' | sed -E 's/^ *([^ (]+).*/\1/' | sort -u)
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libhidapi-hidraw0; do
    grep -qx "$needed" <<<"$depends" || fail "Depends lacks $needed: $(field Depends)"
done
# Every name must be a package the archive has, or apt cannot install the .deb. One apt-cache
# call: each takes a second or more.
# shellcheck disable=SC2086 # one argument per name
known=$(apt-cache show --no-all-versions $depends 2>/dev/null | sed -n 's/^Package: //p' | sort -u)
for name in $(comm -23 <(echo "$depends") <(echo "$known")); do
    fail "Depends names '$name', which apt does not know (run apt-get update?)"
done

# Contents: exactly the installed files under /usr, owned by root, with the usual modes.
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ {print $1, $2, $6}' <<<"$listing" | sort -k3)
expected=$(
    sort -k3 <<'LIST'
-rwxr-xr-x root/root ./usr/bin/quillon
-rw-r--r-- root/root ./usr/share/applications/quillon.desktop
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/quillon.svg
-rw-r--r-- root/root ./usr/lib/udev/rules.d/70-quillon.rules
LIST
)
if [ "$files" != "$expected" ]; then
    fail "package contents differ (mode owner path)"
    diff <(echo "$expected") <(echo "$files") >&2
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package OK: $deb"
