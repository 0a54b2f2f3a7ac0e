#!/bin/bash
# Installs the Runtime component of a build into a scratch DESTDIR under /usr and checks that
# what lands there is what a desktop and udev expect.
# Usage: check-install.sh BUILD_DIR SOURCE_DIR [CONFIG]
set -u
export LC_ALL=C # udev orders rule files bytewise

build=${1:?build directory}
source=${2:?source directory}
config=${3:-}
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

args=(--install "$build" --prefix /usr --component Runtime)
[ -n "$config" ] && args+=(--config "$config")
if ! DESTDIR="$stage" cmake "${args[@]}"; then
    echo "FAIL: cmake --install failed" >&2
    exit 1
fi

bin=usr/bin/quillon
desktop=usr/share/applications/quillon.desktop
icon=usr/share/icons/hicolor/scalable/apps/quillon.svg
rule=usr/lib/udev/rules.d/70-quillon.rules
metainfo=usr/share/metainfo/org.example.quillon.metainfo.xml
docs=(usr/share/doc/quillon/copyright usr/share/doc/quillon/changelog.gz
    usr/share/man/man1/quillon.1.gz)

# Exactly these files: a stray static library or header in the package is a fault too.
expected=$(printf '%s\n' "$bin" "$desktop" "$icon" "$rule" "$metainfo" "${docs[@]}" | sort)
actual=$(cd "$stage" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
if [ "$expected" != "$actual" ]; then
    fail "installed files differ from the expected set"
    diff <(echo "$expected") <(echo "$actual") >&2
fi

# The program.
if [ ! -f "$stage/$bin" ] || [ ! -x "$stage/$bin" ]; then
    fail "$bin is missing or not executable"
elif [ "$(head -c 4 "$stage/$bin" | od -An -tx1 | tr -d ' ')" != 7f454c46 ]; then
    fail "$bin is not an ELF file"
else
    # An RPATH into the build tree would load the build's libraries, or none, once installed.
    rpath=$(readelf -d "$stage/$bin" | grep -E '\((RPATH|RUNPATH)\)')
    if [ -n "$rpath" ]; then
        fail "$bin keeps a run path: $rpath"
    fi
fi

# The icon is the program's own, unchanged.
if ! cmp -s "$source/resources/quillon.svg" "$stage/$icon"; then
    fail "$icon differs from resources/quillon.svg"
fi

# The desktop entry. A missing validator fails the test: a skip would hide it in CI.
if ! command -v desktop-file-validate >/dev/null; then
    fail "desktop-file-validate not found (Debian package desktop-file-utils)"
elif [ -f "$stage/$desktop" ]; then
    # It prints hints and warnings yet exits 0; any of them counts.
    if ! report=$(desktop-file-validate "$stage/$desktop" 2>&1) || [ -n "$report" ]; then
        fail "desktop-file-validate: $report"
    fi
fi
if [ -f "$stage/$desktop" ]; then
    key() { sed -n "s/^$1=//p" "$stage/$desktop"; }
    [ "$(key Name)" = Quillon ] || fail "Name is '$(key Name)'"
    [ "$(key Terminal)" = false ] || fail "Terminal is '$(key Terminal)'"
    # Exec and Icon must name what was installed, or the menu entry starts or shows nothing.
    exec_name=$(key Exec | cut -d' ' -f1)
    [ -x "$stage/usr/bin/$exec_name" ] || fail "Exec '$exec_name' is not an installed program"
    [ -f "$stage/usr/share/icons/hicolor/scalable/apps/$(key Icon).svg" ] ||
        fail "Icon '$(key Icon)' is not an installed icon"
    case ";$(key Categories)" in
    *";Development;"*) ;;
    *) fail "Categories '$(key Categories)' lacks Development" ;;
    esac
fi

# The AppStream entry names the desktop entry that was installed.
if [ -f "$stage/$metainfo" ]; then
    launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$stage/$metainfo")
    [ "$launchable" = "$(basename "$desktop")" ] ||
        fail "metainfo launches '$launchable', not $(basename "$desktop")"
fi

# The udev rule.
if [ -f "$stage/$rule" ]; then
    name=$(basename "$rule")
    # uaccess is acted on by 71-seat.rules and 73-seat-late.rules, so the tag must be set first.
    if [[ ! $name =~ ^[0-9]{2}-.+\.rules$ ]] || [[ ! $name < 71-seat.rules ]]; then
        fail "$name does not sort before 71-seat.rules"
    fi
    # Each rule is one line of comma-separated KEY op "value" pairs.
    pair='[A-Z]+(\{[^}]+\})?(==|!=|\+=|-=|:=|=)"[^"]*"'
    found=0
    while IFS= read -r line; do
        [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
        if [[ ! $line =~ ^$pair(,[[:space:]]*$pair)*[[:space:]]*$ ]]; then
            fail "malformed udev line: $line"
            continue
        fi
        # The pairs must share a line: udev ANDs the keys of one line only.
        # sysfs writes the IDs in lower case and the match is case-sensitive.
        if [[ $line == *'SUBSYSTEM=="hidraw"'* && $line == *'ATTRS{idVendor}=="0483"'* &&
            $line == *'ATTRS{idProduct}=="ab12"'* && $line == *'TAG+="uaccess"'* ]]; then
            found=1
        fi
    done <"$stage/$rule"
    [ "$found" = 1 ] || fail "no rule tags hidraw 0483:ab12 with uaccess"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install layout OK"
