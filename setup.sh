#!/usr/bin/env bash
# Installs what is missing on a Debian 12 or 13 machine, builds Quillon, then starts it or tests it.
#   bash setup.sh run [OPTION]...  build the program alone and start it, with quillon's options
#   bash setup.sh test             build and run every test
#   bash setup.sh sanitize         build with ASan+UBSan and run the tests again
#   bash setup.sh tsan             build the units that use threads with ThreadSanitizer, run them
#   bash setup.sh format           check that every C++ file is as clang-format writes it
#   bash setup.sh fuzz [S]         fuzz the report descriptor parser for S seconds (default 60)
set -euo pipefail

mode=${1:-run}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"

build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libhidapi-dev libudev-dev libqt6svg6)
# Lua 5.4 for test scripts (`quillon run`).
build_packages+=(liblua5.4-dev)
# make: the generator of a by-hand `cmake -S . -B dir`.
build_packages+=(make)
# lrelease, which builds the translations (the same name on Debian 12 and 13).
build_packages+=(qt6-l10n-tools)
# Loaded at run time: the Wayland platform plugin. The SVG icon engine is added by release below.
run_packages=(qt6-wayland)
# Install and package checks, the fuzzer, and the guest that hosts virtual HID devices.
test_packages=(desktop-file-utils dpkg-dev binutils xxd clang libclang-rt-dev
    qemu-system-x86 busybox-static kmod cpio udev)
# An X server for the hex field's middle-button paste, which needs a real X11 selection.
test_packages+=(xvfb xauth)
# The package test (cpack needs file and dpkg-shlibdeps), the Wayland start test, and CI's
# minimal Debian chroots.
test_packages+=(file lintian appstream weston debootstrap)
# CI's formatting check.
test_packages+=(clang-format)
# Qt Charts, the anchor the plot's benchmark measures against (only that benchmark links it).
test_packages+=(qt6-charts-dev)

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

# Qt's SVG icon engine, which draws the window icon: in libqt6svg6 on Debian 12, in its own
# package qt6-svg-plugins from Debian 13 on.
svg_icon_package() {
    if apt-cache show --no-all-versions qt6-svg-plugins >/dev/null 2>&1; then
        echo qt6-svg-plugins
    else
        echo libqt6svg6
    fi
}

# Gives the user access to the board: installs packaging/70-quillon.rules where udev reads it,
# unless a rule of that name is installed already, and applies it to a board plugged in now.
# Where sudo is needed it asks first on a terminal; without one it prints the command to run.
# QUILLON_SKIP_UDEV_RULE=1 leaves it out.
install_udev_rule() {
    [ "${QUILLON_SKIP_UDEV_RULE:-}" = 1 ] && return 0
    local rule=70-quillon.rules folder dir
    for dir in /etc/udev/rules.d /run/udev/rules.d /usr/local/lib/udev/rules.d \
        /usr/lib/udev/rules.d /lib/udev/rules.d; do
        [ -e "$dir/$rule" ] && return 0
    done
    # Only a machine where udevd runs applies rules (not a chroot or most containers).
    if ! command -v udevadm >/dev/null || [ ! -S /run/udev/control ]; then
        echo "No udevd runs here: the udev rule packaging/$rule is not installed (README:" \
            "\"Permission to open the device\")."
        return 0
    fi
    # udev reads /usr/local/lib/udev/rules.d from version 252 on; the Debian package's rule in
    # /usr/lib then takes over without a stale copy in /etc hiding it.
    folder=/etc/udev/rules.d
    [ "$(udevadm --version 2>/dev/null || echo 0)" -ge 252 ] 2>/dev/null &&
        folder=/usr/local/lib/udev/rules.d
    local command="install -D -m 644 '$here/packaging/$rule' '$folder/$rule' &&"
    command+=" udevadm control --reload-rules && udevadm trigger --subsystem-match=hidraw"
    if [ "$(id -u)" -eq 0 ]; then
        if sh -c "$command"; then
            echo "Installed the udev rule $folder/$rule."
        else
            echo "Could not install the udev rule $folder/$rule." >&2
        fi
        return 0
    fi
    if [ ! -t 0 ] || [ ! -t 1 ]; then
        echo "To open the board without root, install Quillon's udev rule once:"
        echo "  sudo sh -c \"$command\""
        return 0
    fi
    local answer
    read -r -p "Install the udev rule $folder/$rule with sudo, so that you may open the board? [Y/n] " answer || answer=n
    case "$answer" in
    "" | [Yy]*)
        sudo sh -c "$command" && echo "Installed the udev rule $folder/$rule."
        ;;
    *)
        echo "Not installed; Open will say \"Error on open : 2\" for the board until you run:"
        echo "  sudo sh -c \"$command\""
        ;;
    esac
}

# Qt Charts' CMake files need Qt's OpenGL ones: their own package on Debian 12, part of
# qt6-base-dev from Debian 13 on.
opengl_dev_packages() {
    if apt-cache show --no-all-versions libqt6opengl6-dev >/dev/null 2>&1; then
        echo libqt6opengl6-dev
    fi
}

# Everything that building and running every test needs.
install_test_packages() {
    ensure_package_lists
    install_missing "${build_packages[@]}" "${run_packages[@]}" "$(svg_icon_package)" \
        "${test_packages[@]}" $(opengl_dev_packages)
}

build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" --parallel
}

[ $# -gt 0 ] && shift
case "$mode" in
run)
    ensure_package_lists
    install_missing "${build_packages[@]}" "${run_packages[@]}" "$(svg_icon_package)"
    # Only the program: a new build tree leaves the tests and benchmarks out altogether.
    options=()
    [ -f build/CMakeCache.txt ] || options=(-DQUILLON_BUILD_TESTS=OFF -DQUILLON_BUILD_BENCH=OFF)
    cmake -S . -B build -G Ninja "${options[@]}"
    cmake --build build --parallel --target quillon
    install_udev_rule
    # --help and --version need no display.
    if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
        [ -z "${QT_QPA_PLATFORM:-}" ]; then
        echo "Built build/app/quillon, but there is no display to start it on." >&2
        exit 1
    fi
    exec build/app/quillon "$@"
    ;;
test)
    install_test_packages
    build build -DQUILLON_BUILD_TESTS=ON -DQUILLON_BUILD_BENCH=ON
    # QUILLON_TEST_EXCLUDE: a regular expression of test names to leave out (CI uses it).
    exclude=()
    [ -n "${QUILLON_TEST_EXCLUDE:-}" ] && exclude=(-E "$QUILLON_TEST_EXCLUDE")
    ctest --test-dir build --output-on-failure --parallel "$(nproc)" "${exclude[@]}"
    ;;
sanitize)
    install_test_packages
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DQUILLON_SANITIZE=ON -DQUILLON_BUILD_BENCH=OFF
    # The guest tests run the normal build; here the unit and window tests run instrumented.
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" -LE 'e2e|install|package'
    ;;
tsan)
    ensure_package_lists
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    # Only the units whose code runs on more than one thread: the report writer's thread and
    # the recorder that it and the UI thread feed.
    units=(tst_reportwriter tst_reportrecorder tst_recordinghidlibrary)
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
        -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DQUILLON_BUILD_TESTS=ON \
        -DQUILLON_BUILD_BENCH=OFF
    cmake --build build-tsan --parallel --target "${units[@]}"
    regex="^($(IFS='|'; echo "${units[*]}"))\$"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/tests/tsan-qt.supp" \
        ctest --test-dir build-tsan --output-on-failure --parallel "$(nproc)" -R "$regex"
    ;;
format)
    ensure_package_lists
    install_missing clang-format
    # Every C++ file of the project, as the repository's .clang-format lays it out.
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z '*.cpp' '*.h'
    else
        find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0
    fi | xargs -0 clang-format --dry-run -Werror
    echo "format: every C++ file is formatted"
    ;;
fuzz)
    install_test_packages
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUILLON_FUZZ=ON -DQUILLON_BUILD_BENCH=OFF
    cmake --build build-fuzz --target fuzz_report_descriptor fuzz_sysfs_uevent check_seeds
    ctest --test-dir build-fuzz -L fuzz --output-on-failure
    fuzz/run.sh build-fuzz "${1:-60}"
    QUILLON_FUZZ_TARGET=fuzz_sysfs_uevent fuzz/run.sh build-fuzz "${1:-60}"
    ;;
*)
    echo "usage: bash setup.sh run [OPTION]... | test | sanitize | tsan | format | fuzz [seconds]" >&2
    exit 2
    ;;
esac
