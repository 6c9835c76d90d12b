#!/usr/bin/env bash
# Draws the HotSync action dialog on a virtual X display and saves it as
# build/screenshots/action-dialog.png (needs xvfb-run; builds the drawing
# program in build/ when it is missing).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target action_dialog_shot >/dev/null
mkdir -p "$build/screenshots"
out="$build/screenshots/action-dialog.png"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" "$build/tests/action_dialog_shot" "$out"
echo "$out"
