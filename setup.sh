#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine, builds Quillon, then starts it or tests it.
#   bash setup.sh run        build and start the program
#   bash setup.sh test       build and run every test
#   bash setup.sh sanitize   build with ASan+UBSan and run the tests again
#   bash setup.sh fuzz [S]   fuzz the report descriptor parser for S seconds (default 60)
set -euo pipefail

mode=${1:-run}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"

build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libhidapi-dev libudev-dev libqt6svg6)
# Install and package checks, the fuzzer, and the guest that hosts virtual HID devices.
test_packages=(desktop-file-utils dpkg-dev binutils xxd clang libclang-rt-14-dev
    qemu-system-x86 busybox-static kmod cpio udev)
# An X server for the hex field's middle-button paste, which needs a real X11 selection.
test_packages+=(xvfb xauth)

install_missing() {
    local missing=()
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The package test and the guest's kernel download read apt's package lists.
ensure_package_lists() {
    if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
        local sudo=()
        [ "$(id -u)" -ne 0 ] && sudo=(sudo)
        "${sudo[@]}" apt-get update -q
    fi
}

build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" --parallel
}

case "$mode" in
run)
    install_missing "${build_packages[@]}"
    build build
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "Built build/app/quillon, but there is no display to start it on." >&2
        exit 1
    fi
    exec build/app/quillon
    ;;
test)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    ensure_package_lists
    build build
    ctest --test-dir build --output-on-failure --parallel "$(nproc)"
    ;;
sanitize)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DQUILLON_SANITIZE=ON -DQUILLON_BUILD_BENCH=OFF
    # The guest tests run the normal build; here the unit and window tests run instrumented.
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" -LE 'e2e|install|package'
    ;;
fuzz)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUILLON_FUZZ=ON -DQUILLON_BUILD_BENCH=OFF
    cmake --build build-fuzz --target fuzz_report_descriptor check_seeds
    ctest --test-dir build-fuzz -L fuzz --output-on-failure
    fuzz/run.sh build-fuzz "${2:-60}"
    ;;
*)
    echo "usage: bash setup.sh run|test|sanitize|fuzz [seconds]" >&2
    exit 2
    ;;
esac
