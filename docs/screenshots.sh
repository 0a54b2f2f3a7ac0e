#!/usr/bin/env bash
# Takes the README's screenshots of the real window under Xvfb.
#   bash docs/screenshots.sh [BUILD_DIR]
# Needs xvfb, xdotool and imagemagick.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
display=:97
Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display "$build/app/quillon" &
app=$!
sleep 2
window=$(DISPLAY=$display xdotool search --sync --name '^Quillon  \|  Version' | head -1)
shot() {
    # No window manager: the window sits at its own position, without a frame.
    DISPLAY=$display import -window "$window" "$here/$1"
}
shot page-hid-settings.png
# The "Debug" tab: second tab of the page control, 16+40 px into the window.
DISPLAY=$display xdotool mousemove --window "$window" 190 58 click 1
sleep 0.5
shot page-debug.png
# The "Hex" send mode radio at the foot of the "Kommando" box.
DISPLAY=$display xdotool mousemove --window "$window" 105 439 click 1
sleep 0.5
shot page-debug-hex.png
# The "Devices" page: this machine has no boards, so the window runs on the scripted library
# with a few typical devices (tests/tools/fake_devices_window.cpp).
kill $app
wait $app 2>/dev/null || true
DISPLAY=$display "$build/tests/fake-devices-window" &
app=$!
sleep 2
window=$(DISPLAY=$display xdotool search --sync --name '^Quillon  \|  Version' | head -1)
shot page-devices.png
echo "wrote page-hid-settings.png, page-debug.png, page-debug-hex.png and page-devices.png in $here"
